// The text console as terminal output, shared by the backends so that they write the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace pc {

struct TerminalStyle {
    bool ansiColours;      // SGR escapes for the 16 colours; without them, a full block in a colour other than
                           // white or light grey is written as a shade (UTF-8) or '+', so a flag keeps its cross
    bool utf8;             // code page 437 as UTF-8; otherwise blocks as '#', other non-ASCII as '?'
    bool onBlack = false;  // with the colours, a black background under the text, as on the text screen
};

// Where console output goes and how it is encoded; stdout with ANSI and UTF-8 until told otherwise.
void TerminalConfigure(std::FILE* out, TerminalStyle style);

// Foreground colour 0..15 of later text; the escape is written with the next text.
void TerminalColour(std::uint8_t colour);

// Writes code page 437 characters.
void TerminalWrite(const std::uint8_t* chars, std::size_t count);

// Ends the line.
void TerminalNewLine();

// Gives the terminal back its default colours if any colour was written, and flushes.
void TerminalRestore();

}  // namespace pc
