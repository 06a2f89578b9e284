// The windowed build's text console: the terminal the game was started from, through the shared encoder.
#include "platform/console.h"
#include "platform/terminal.h"

namespace pc {

void ConsoleColour(std::uint8_t colour) { TerminalColour(colour); }

void ConsoleWrite(const std::uint8_t* chars, std::size_t count) { TerminalWrite(chars, count); }

void ConsoleNewLine() { TerminalNewLine(); }

}  // namespace pc
