// The large font's glyph pictures: 72 glyphs of 26 columns by 29 rows.
#pragma once

#include "text/glyph.h"

// A glyph's code is its character code, code page 437 for the Finnish letters.
using LargeGlyph = GlyphPicture<26, 29>;

inline constexpr int kLargeGlyphCount = 72;

// The 72 glyphs, in no particular order. No glyph has ink in its column 0 or row 0.
extern const LargeGlyph kLargeGlyphs[kLargeGlyphCount];
