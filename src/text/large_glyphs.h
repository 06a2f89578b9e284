// The large font's glyph pictures: 72 glyphs of 26 columns by 29 rows.
#pragma once

#include <cstdint>

inline constexpr int kLargeGlyphWidth = 26;
inline constexpr int kLargeGlyphHeight = 29;
inline constexpr int kLargeGlyphCount = 72;

struct LargeGlyph {
    std::uint8_t code;                         // character code (code page 437 for the Finnish letters)
    const char* rows[kLargeGlyphHeight];       // '#' ink, '.' transparent, 26 characters a row
};

// The 72 glyphs, in no particular order.
extern const LargeGlyph kLargeGlyphs[kLargeGlyphCount];
