// The small font's glyph pictures: 42 glyphs of 3 columns by 5 rows.
#pragma once

#include <cstdint>

inline constexpr int kSmallGlyphWidth = 3;
inline constexpr int kSmallGlyphHeight = 5;
inline constexpr int kSmallGlyphCount = 42;

struct SmallGlyph {
    std::uint8_t code;  // character code after upper-casing (123 and 124 are ISO 646-FI ä and ö)
    char cells[kSmallGlyphWidth * kSmallGlyphHeight + 1];  // '#' ink, '.' transparent, row by row from the top
};

// The 42 glyphs: capitals, digits, four signs, and Ä and Ö under their 7-bit codes.
extern const SmallGlyph SmallGlyphTable[kSmallGlyphCount];
