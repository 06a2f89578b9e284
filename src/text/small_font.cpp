// The small font: 3 x 5 capitals on a fixed 4-pixel pitch, drawn through PutPixel.
#include "text/small_font.h"

#include "runtime/runtime.h"
#include "screen/framebuffer.h"
#include "text/small_glyphs.h"

namespace {

constexpr int kPitch = 4;
constexpr std::uint8_t kUnderscore = 95;
constexpr int kEraseWidth = 4;
constexpr int kEraseHeight = 6;

SmallPen pen{};

// A screen coordinate from pen arithmetic done in int; the conversion wraps as the 16-bit original did.
constexpr std::int16_t Wrap(int v) { return static_cast<std::int16_t>(v); }

// The glyph for an upper-cased code, or null when the code has none.
const SmallGlyph* FindSmallGlyph(std::uint8_t code) {
    for (const SmallGlyph& g : SmallGlyphTable) {
        if (g.code == code) return &g;
    }
    return nullptr;
}

// Writes all 15 cell positions in stored order: ink in colour, every other cell with the byte that
// is there at that moment, so that only ink shows.
void DrawSmallGlyph(std::int16_t x0, std::int16_t y0, std::uint8_t colour, const SmallGlyph& glyph) {
    for (int k = 0; k < kSmallGlyphWidth * kSmallGlyphHeight; ++k) {
        const std::int16_t x = Wrap(x0 + k % kSmallGlyphWidth);
        const std::int16_t y = Wrap(y0 + k / kSmallGlyphWidth);
        PutPixel(x, y, glyph.cells[k] == '#' ? colour : GetPixel(x, y));
    }
}

// A solid block of colour 0 over the character's cell, its gap column and the row below it.
void EraseSmallCell(std::int16_t x0, std::int16_t y0) {
    for (int j = 0; j < kEraseHeight; ++j) {
        for (int i = 0; i < kEraseWidth; ++i) PutPixel(Wrap(x0 + i), Wrap(y0 + j), 0);
    }
}

}  // namespace

void SetSmallPen(std::int16_t x, std::int16_t y) {
    pen.x = x;
    pen.y = y;
}

void SetSmallColour(std::uint8_t colour) { pen.colour = colour; }

void DrawSmallText(const ShortText& text) {
    const ShortText copy = text;
    for (int n = 0; n < copy.length; ++n) {
        const std::uint8_t c = UpperCase(copy.chars[n]);
        if (const SmallGlyph* glyph = FindSmallGlyph(c)) {
            DrawSmallGlyph(pen.x, pen.y, pen.colour, *glyph);
        } else if (c == kUnderscore) {
            EraseSmallCell(pen.x, pen.y);
        }
        // The pitch is fixed: a blank or a code without a glyph takes its four columns too.
        pen.x = Wrap(pen.x + kPitch);
    }
}

SmallPen GetSmallPen() { return pen; }
