// The medium font's glyphs: 46 glyphs of 8 x 8 cells, one byte a row.
#pragma once

#include <cstdint>

inline constexpr int kMediumGlyphSize = 8;
inline constexpr int kMediumGlyphCount = 46;

struct MediumGlyph {
    std::uint8_t code;  // upper-case letter, digit or sign; 142 for Ä and 153 for Ö (code page 437)
    std::uint8_t rows[kMediumGlyphSize];  // top row first; bit 7 is the leftmost cell, a set bit is ink
};

// The 46 glyphs. The underscore has none: it is drawn as a solid box.
extern const MediumGlyph kMediumGlyphs[kMediumGlyphCount];
