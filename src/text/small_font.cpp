// The small font: 3 x 5 capitals on a fixed 4-pixel pitch, drawn through PutPixel.
#include "text/small_font.h"

#include "runtime/runtime.h"
#include "screen/framebuffer.h"
#include "text/pen.h"
#include "text/small_glyphs.h"

namespace {

constexpr int kPitch = 4;
constexpr std::uint8_t kUnderscore = 95;
constexpr int kEraseWidth = 4;
constexpr int kEraseHeight = 6;

Pen pen;

// Writes all 15 cell positions, top row first: ink in colour, every other cell with the byte that
// is there at that moment, so that only ink shows.
void DrawSmallGlyph(std::int16_t x0, std::int16_t y0, std::uint8_t colour, const SmallGlyph& glyph) {
    for (int j = 0; j < SmallGlyph::kHeight; ++j) {
        const char* row = glyph.rows[j];  // loaded once a row, not again after every PutPixel call
        for (int i = 0; i < SmallGlyph::kWidth; ++i) {
            const std::int16_t x = Moved(x0, i), y = Moved(y0, j);
            PutPixel(x, y, IsInk(row[i]) ? colour : GetPixel(x, y));
        }
    }
}

// A solid block of colour 0 over the character's cell, its gap column and the row below it.
void EraseSmallCell(std::int16_t x0, std::int16_t y0) {
    for (int j = 0; j < kEraseHeight; ++j) {
        for (int i = 0; i < kEraseWidth; ++i) PutPixel(Moved(x0, i), Moved(y0, j), 0);
    }
}

}  // namespace

void SetSmallPen(std::int16_t x, std::int16_t y) { pen.MoveTo(x, y); }

void SetSmallColour(std::uint8_t colour) { pen.colour = colour; }

void DrawSmallText(const ShortText& text) {
    for (int n = 0; n < text.length; ++n) {
        const std::uint8_t c = UpperCase(text.chars[n]);
        if (const SmallGlyph* glyph = FindGlyph(kSmallGlyphs, c)) {
            DrawSmallGlyph(pen.x, pen.y, pen.colour, *glyph);
        } else if (c == kUnderscore) {
            EraseSmallCell(pen.x, pen.y);
        }
        // The pitch is fixed: a blank or a code without a glyph takes its four columns too.
        pen.Advance(kPitch);
    }
}
