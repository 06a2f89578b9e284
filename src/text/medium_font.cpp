// The medium font: 8 x 8 glyphs with advances of 3 to 8 pixels, written straight into video memory.
#include "text/medium_font.h"

#include "platform/vga.h"
#include "runtime/runtime.h"
#include "text/medium_glyphs.h"

namespace {

constexpr std::uint8_t kUnderscore = 95;
constexpr std::uint8_t kCapitalAUmlaut = 142, kSmallAUmlaut = 132;  // code page 437
constexpr std::uint8_t kCapitalOUmlaut = 153, kSmallOUmlaut = 148;

MediumPen pen{};

// A screen coordinate from pen arithmetic done in int; the conversion wraps as the 16-bit original did.
constexpr std::int16_t Wrap(int v) { return static_cast<std::int16_t>(v); }

// The font's own pixel access, addressed as PutPixel and GetPixel are: offset y * 320 + x, modulo 65536.
std::uint16_t Offset(std::int16_t x, std::int16_t y) {
    return static_cast<std::uint16_t>(static_cast<int>(y) * pc::kScreenWidth + static_cast<int>(x));
}
void WriteMediumPixel(std::int16_t x, std::int16_t y, std::uint8_t colour) { pc::videoWindow[Offset(x, y)] = colour; }
std::uint8_t ReadMediumPixel(std::int16_t x, std::int16_t y) { return pc::videoWindow[Offset(x, y)]; }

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
}

const MediumGlyph* FindMediumGlyph(std::uint8_t code) {
    for (const MediumGlyph& g : kMediumGlyphs) {
        if (g.code == code) return &g;
    }
    return nullptr;
}

// Writes all 64 cell positions, top row first: ink in colour, every other cell with the byte read
// back from the same place, so that only ink shows.
void DrawMediumGlyph(std::int16_t x, std::int16_t y, std::uint8_t colour, const MediumGlyph& glyph) {
    for (int k = 0; k < kMediumGlyphSize * kMediumGlyphSize; ++k) {
        const std::int16_t px = Wrap(x + k % kMediumGlyphSize);
        const std::int16_t py = Wrap(y + k / kMediumGlyphSize);
        const bool ink = (glyph.rows[k / kMediumGlyphSize] & (0x80u >> (k % kMediumGlyphSize))) != 0;
        WriteMediumPixel(px, py, ink ? colour : ReadMediumPixel(px, py));
    }
}

// A solid 8 x 8 square one pixel right of and below the cell: it covers every digit, so "__" blanks a number.
void DrawMediumBox(std::int16_t x, std::int16_t y, std::uint8_t colour) {
    for (int j = 1; j <= 8; ++j) {
        for (int i = 1; i <= 8; ++i) WriteMediumPixel(Wrap(x + i), Wrap(y + j), colour);
    }
}

}  // namespace

void SetMediumPen(std::int16_t x, std::int16_t y) {
    pen.x = x;
    pen.y = y;
}

void SetMediumColour(std::uint8_t colour) { pen.colour = colour; }

void DrawMediumText(const ShortText& text) {
    const ShortText copy = text;
    for (int n = 0; n < copy.length; ++n) {
        const Action action = ActionFor(copy.chars[n]);
        if (action.box) {
            DrawMediumBox(pen.x, pen.y, pen.colour);
        } else if (action.glyphCode != 0) {
            if (const MediumGlyph* glyph = FindMediumGlyph(action.glyphCode)) {
                DrawMediumGlyph(pen.x, pen.y, pen.colour, *glyph);
            }
        }
        pen.x = Wrap(pen.x + action.advance);
    }
}

MediumPen GetMediumPen() { return pen; }
