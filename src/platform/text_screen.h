// The 80 x 25 text screen of the VGA text mode: what the console writes, kept as characters and colours, and
// drawn in the VGA's 9 x 16 character cells (720 x 400 pixels) for the backends that show it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc {

inline constexpr int kTextColumns = 80;
inline constexpr int kTextRows = 25;
inline constexpr int kCellWidth = 9;
inline constexpr int kCellHeight = 16;
inline constexpr int kTextPixelWidth = kTextColumns * kCellWidth;  // 720
inline constexpr int kTextPixelHeight = kTextRows * kCellHeight;   // 400

struct TextCell {
    std::uint8_t code;    // code page 437
    std::uint8_t colour;  // foreground 0..15 on black
};

// Blanks the screen and puts the cursor at the top left, as a mode set does.
void TextScreenClear();

// Foreground colour 0..15 of later characters.
void TextScreenColour(std::uint8_t colour);

// Writes characters at the cursor: it moves on, wraps at column 80, and the screen scrolls at the bottom.
void TextScreenWrite(const std::uint8_t* chars, std::size_t count);

// Moves the cursor to the start of the next line (scrolling at the bottom).
void TextScreenNewLine();

// The cells, row by row (kTextColumns x kTextRows).
const TextCell* TextScreenCells();

// Counts the changes of the screen, so that a backend can tell whether to draw it again.
std::uint32_t TextScreenVersion();

// Draws the screen into kTextPixelWidth x kTextPixelHeight pixels, each the colour 0..15 it shows.
void RenderTextScreen(std::uint8_t* pixels);

// Draws count characters in a row of cells as the screen draws its own, each pixel the ink or 0, into
// pixels of pitch bytes a row (count x kCellWidth wide, kCellHeight tall).
void RenderTextRow(const std::uint8_t* codes, std::size_t count, std::uint8_t ink, std::uint8_t* pixels, int pitch);

}  // namespace pc
