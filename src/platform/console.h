// The text console of each backend: 16 colours, code page 437 characters.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc {

// Foreground colour 0..15 of later output.
void ConsoleColour(std::uint8_t colour);

// Writes code page 437 characters at the cursor.
void ConsoleWrite(const std::uint8_t* chars, std::size_t count);

// Moves the cursor to the start of the next line.
void ConsoleNewLine();

}  // namespace pc
