// The text console of the backends that write it to a terminal (the window's and the headless runner's): the
// text screen, which the window shows, and the terminal the program was started from.
#include "platform/console.h"
#include "platform/terminal.h"
#include "platform/text_screen.h"

namespace pc {

void ConsoleColour(std::uint8_t colour) {
    TextScreenColour(colour);
    TerminalColour(colour);
}

void ConsoleWrite(const std::uint8_t* chars, std::size_t count) {
    TextScreenWrite(chars, count);
    TerminalWrite(chars, count);
}

void ConsoleNewLine() {
    TextScreenNewLine();
    TerminalNewLine();
}

}  // namespace pc
