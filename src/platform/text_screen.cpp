// The text screen's cells, its cursor, and its glyphs drawn as the VGA draws them.
#include "platform/text_screen.h"

#include <cstring>

namespace pc {
namespace {

// The glyphs are taken at build time from a console font of Debian's console-setup-linux package.
const std::uint8_t kGlyphs[256][kCellHeight] = {
#include "text_font_glyphs.inc"
};

constexpr std::uint8_t kDefaultColour = 7;

TextCell cells[kTextRows * kTextColumns];
int row = 0, column = 0;
std::uint8_t colour = kDefaultColour;  // the program's, kept across mode sets
std::uint32_t version = 0;

void Blank(int first, int count) {
    for (int i = first; i < first + count; ++i) cells[i] = {' ', kDefaultColour};
}

void NextLine() {
    column = 0;
    if (++row < kTextRows) return;
    row = kTextRows - 1;
    std::memmove(cells, cells + kTextColumns, sizeof(TextCell) * (kTextRows - 1) * kTextColumns);
    Blank((kTextRows - 1) * kTextColumns, kTextColumns);
}

// The VGA's ninth column repeats the eighth for the line-drawing characters C0 to DF, so that their lines and
// blocks meet the next cell's; every other character leaves it blank.
bool RepeatsEighthColumn(std::uint8_t code) { return code >= 0xC0 && code <= 0xDF; }

// One character's cell at out, in pixels of pitch bytes a row.
void DrawCell(std::uint8_t code, std::uint8_t ink, std::uint8_t* out, int pitch) {
    const std::uint8_t* glyph = kGlyphs[code];
    const bool ninth = RepeatsEighthColumn(code);
    for (int y = 0; y < kCellHeight; ++y, out += pitch) {
        const unsigned bits = glyph[y];
        for (int x = 0; x < 8; ++x) out[x] = (bits & (0x80u >> x)) != 0 ? ink : 0;
        out[8] = ninth && (bits & 1u) != 0 ? ink : 0;
    }
}

}  // namespace

void TextScreenClear() {
    Blank(0, kTextRows * kTextColumns);
    row = column = 0;
    ++version;
}

void TextScreenColour(std::uint8_t c) { colour = c & 15; }

void TextScreenWrite(const std::uint8_t* chars, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        cells[row * kTextColumns + column] = {chars[i], colour};
        if (++column == kTextColumns) NextLine();
    }
    if (count != 0) ++version;
}

void TextScreenNewLine() {
    NextLine();
    ++version;
}

const TextCell* TextScreenCells() { return cells; }

std::uint32_t TextScreenVersion() { return version; }

void RenderTextScreen(std::uint8_t* pixels) {
    for (int r = 0; r < kTextRows; ++r) {
        for (int c = 0; c < kTextColumns; ++c) {
            const TextCell cell = cells[r * kTextColumns + c];
            DrawCell(cell.code, cell.colour, pixels + r * kCellHeight * kTextPixelWidth + c * kCellWidth,
                     kTextPixelWidth);
        }
    }
}

void RenderTextRow(const std::uint8_t* codes, std::size_t count, std::uint8_t ink, std::uint8_t* pixels, int pitch) {
    for (std::size_t i = 0; i < count; ++i) DrawCell(codes[i], ink, pixels + i * kCellWidth, pitch);
}

}  // namespace pc
