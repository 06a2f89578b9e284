// The small font's glyph pictures: 42 glyphs of 3 columns by 5 rows.
#pragma once

#include "text/glyph.h"

// A glyph's code is the character code after upper-casing (123 and 124 are ISO 646-FI ä and ö).
using SmallGlyph = GlyphPicture<3, 5>;

inline constexpr int kSmallGlyphCount = 42;

// The 42 glyphs: capitals, digits, four signs, and Ä and Ö under their 7-bit codes.
extern const SmallGlyph kSmallGlyphs[kSmallGlyphCount];
