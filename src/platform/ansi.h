// Turns the text console's colours and code page 437 characters into terminal bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc {

// Writes the SGR escape that selects console colour 0..15 into out (at least 12 bytes), on a black
// background when onBlack; returns its length.
std::size_t AnsiColourEscape(std::uint8_t colour, char* out, bool onBlack = false);

// The escape that gives the terminal back its default colours.
inline constexpr const char* kAnsiReset = "\x1b[0m";

// The Unicode character of a code page 437 code (the graphic forms: 1 is a face, 127 a house).
std::uint32_t Cp437ToUnicode(std::uint8_t code);

// Writes the UTF-8 form of one code page 437 character into out (at least 3 bytes); returns its length.
std::size_t Cp437ToUtf8(std::uint8_t code, char* out);

// The code page 437 code of a Unicode character, or -1 when the code page lacks it.
int UnicodeToCp437(std::uint32_t codepoint);

// Decodes one UTF-8 sequence at *p (of a string that ends with a NUL), moving p past it; malformed bytes
// give U+FFFD.
std::uint32_t NextUtf8Codepoint(const unsigned char*& p);

}  // namespace pc
