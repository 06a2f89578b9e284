// The large font: a heavy proportional face of 26 x 29 cells, with the advances of a hand-kerned heading face.
#include "text/large_font.h"

#include "screen/framebuffer.h"
#include "text/large_glyphs.h"
#include "text/pen.h"

namespace {

constexpr std::uint8_t kSpace = 32, kApostrophe = 39, kRightParen = 41, kHyphen = 45, kColon = 58, kUnderscore = 95;
constexpr std::uint8_t kCapitalARing = 143, kCapitalAUmlaut = 142, kCapitalOUmlaut = 153;  // code page 437
constexpr std::uint8_t kSmallARing = 134, kSmallAUmlaut = 132, kSmallOUmlaut = 148;

Pen pen;

constexpr bool IsCapitalOrDigit(std::uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
constexpr bool IsLowerCase(std::uint8_t c) { return c >= 'a' && c <= 'z'; }

// How far c moves the pen. next is the character after c in the same text, 0 after the last one.
// The I and the i are narrow, and a letter standing before one is brought closer to it.
int Advance(std::uint8_t c, std::uint8_t next) {
    if (IsCapitalOrDigit(c)) {
        if (c == 'W') return 28;
        return (c == 'I' || next == 'I') ? 18 : 22;
    }
    if (IsLowerCase(c)) {
        if (c == 'w') return 27;
        return (c == 'i' || next == 'i') ? 14 : 20;
    }
    // clang-format off
    switch (c) {
        case kSpace: return 27;
        case kCapitalARing: case kCapitalAUmlaut: case kCapitalOUmlaut: return 22;
        case kSmallARing: case kSmallAUmlaut: case kSmallOUmlaut: return 20;
        case kApostrophe: return 22;
        case kHyphen: return 15;
        case kRightParen: return 18;
        case kColon: return 17;
        case kUnderscore: return 22;
        default: return 0;  // drops out of the text
    }
    // clang-format on
}

// Writes the ink cells only, top row first; transparent cells are neither read nor written.
void DrawLargeGlyph(std::int16_t x0, std::int16_t y0, std::uint8_t colour, const LargeGlyph& glyph) {
    for (int j = 0; j < LargeGlyph::kHeight; ++j) {
        const char* row = glyph.rows[j];  // loaded once a row, not again after every PutPixel call
        for (int i = 0; i < LargeGlyph::kWidth; ++i) {
            if (IsInk(row[i])) PutPixel(Moved(x0, i), Moved(y0, j), colour);
        }
    }
}

// A solid block of colour 0 one pixel right of and below the pen: since no glyph has ink in its
// column 0 or row 0, it wipes any glyph drawn at the same pen.
void EraseLargeCell(std::int16_t x0, std::int16_t y0) {
    for (int j = 1; j <= LargeGlyph::kHeight; ++j) {
        for (int i = 1; i <= LargeGlyph::kWidth; ++i) PutPixel(Moved(x0, i), Moved(y0, j), 0);
    }
}

}  // namespace

void SetLargePen(std::int16_t x, std::int16_t y) { pen.MoveTo(x, y); }

void SetLargeColour(std::uint8_t colour) { pen.colour = colour; }

void DrawLargeText(const ShortText& text) {
    for (int n = 0; n < text.length; ++n) {
        const std::uint8_t c = text.chars[n];
        const std::uint8_t next = n + 1 < text.length ? text.chars[n + 1] : 0;
        if (c == kUnderscore) {
            EraseLargeCell(pen.x, pen.y);
        } else if (const LargeGlyph* glyph = FindGlyph(kLargeGlyphs, c)) {
            DrawLargeGlyph(pen.x, pen.y, pen.colour, *glyph);
        }
        pen.Advance(Advance(c, next));
    }
}
