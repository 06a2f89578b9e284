// The medium font's glyph pictures: 46 glyphs of 8 columns by 8 rows.
#pragma once

#include "text/glyph.h"

// A glyph's code is an upper-case letter, a digit or a sign; 142 for Ä and 153 for Ö (code page 437).
using MediumGlyph = GlyphPicture<8, 8>;

inline constexpr int kMediumGlyphCount = 46;

// The 46 glyphs. The underscore has none: it is drawn as a solid box.
extern const MediumGlyph kMediumGlyphs[kMediumGlyphCount];
