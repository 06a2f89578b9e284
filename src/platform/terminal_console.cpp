// The text console of the backends that write it to a terminal (the window's and the headless runner's).
#include "platform/console.h"
#include "platform/terminal.h"

namespace pc {

void ConsoleColour(std::uint8_t colour) { TerminalColour(colour); }

void ConsoleWrite(const std::uint8_t* chars, std::size_t count) { TerminalWrite(chars, count); }

void ConsoleNewLine() { TerminalNewLine(); }

}  // namespace pc
