// The medium font: 8 x 8 glyphs with advances of 3 to 8 pixels, drawn through PutPixel and GetPixel
// so that it addresses the screen exactly as the rest of the drawing does.
#include "text/medium_font.h"

#include "runtime/runtime.h"
#include "screen/framebuffer.h"
#include "text/medium_glyphs.h"
#include "text/pen.h"

namespace {

constexpr std::uint8_t kUnderscore = 95;
constexpr std::uint8_t kCapitalAUmlaut = 142, kSmallAUmlaut = 132;  // code page 437
constexpr std::uint8_t kCapitalOUmlaut = 153, kSmallOUmlaut = 148;

Pen pen;

// What a character does: which glyph it draws (if any), whether it draws the box, and how far it moves the pen.
struct Action {
    std::uint8_t glyphCode;  // 0: no glyph
    bool box;
    std::uint8_t advance;
};

Action ActionFor(std::uint8_t c) {
    c = UpperCase(c);  // letters are drawn as capitals; no other code changes
    if (c >= 'A' && c <= 'Z') return {c, false, static_cast<std::uint8_t>(c == 'I' ? 5 : 8)};
    if (c == '1') return {c, false, 6};
    if (c >= '0' && c <= '9') return {c, false, 8};
    // clang-format off
    switch (c) {
        case ' ': return {0, false, 8};
        case '.': case ':': case ',': return {c, false, 4};
        case '\'': return {c, false, 3};
        case '-': case '*': case '/': case '?': return {c, false, 8};
        case kCapitalAUmlaut: case kSmallAUmlaut: return {kCapitalAUmlaut, false, 8};
        case kCapitalOUmlaut: case kSmallOUmlaut: return {kCapitalOUmlaut, false, 8};
        case kUnderscore: return {0, true, 8};
        default: return {0, false, 0};  // drops out of the text: nothing drawn, the pen stays
    }
    // clang-format on
}

// Writes all 64 cell positions, top row first: ink in colour, every other cell with the byte read
// back from the same place, so that only ink shows.
void DrawMediumGlyph(std::int16_t x0, std::int16_t y0, std::uint8_t colour, const MediumGlyph& glyph) {
    for (int j = 0; j < MediumGlyph::kHeight; ++j) {
        const char* row = glyph.rows[j];  // loaded once a row, not again after every PutPixel call
        for (int i = 0; i < MediumGlyph::kWidth; ++i) {
            const std::int16_t x = Moved(x0, i), y = Moved(y0, j);
            PutPixel(x, y, IsInk(row[i]) ? colour : GetPixel(x, y));
        }
    }
}

// A solid 8 x 8 square one pixel right of and below the cell: it covers every digit, so "__" blanks a number.
void DrawMediumBox(std::int16_t x0, std::int16_t y0, std::uint8_t colour) {
    for (int j = 1; j <= MediumGlyph::kHeight; ++j) {
        for (int i = 1; i <= MediumGlyph::kWidth; ++i) PutPixel(Moved(x0, i), Moved(y0, j), colour);
    }
}

}  // namespace

void SetMediumPen(std::int16_t x, std::int16_t y) { pen.MoveTo(x, y); }

std::uint8_t MediumAdvance(std::uint8_t c) { return ActionFor(c).advance; }

void SetMediumColour(std::uint8_t colour) { pen.colour = colour; }

void DrawMediumText(const ShortText& text) {
    for (int n = 0; n < text.length; ++n) {
        const Action action = ActionFor(text.chars[n]);
        if (action.box) {
            DrawMediumBox(pen.x, pen.y, pen.colour);
        } else if (action.glyphCode != 0) {
            if (const MediumGlyph* glyph = FindGlyph(kMediumGlyphs, action.glyphCode)) {
                DrawMediumGlyph(pen.x, pen.y, pen.colour, *glyph);
            }
        }
        pen.Advance(action.advance);
    }
}
