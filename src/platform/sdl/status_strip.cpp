// The strip's line in the VGA's own 9 x 16 text font, enlarged by a whole factor as the window grows, light
// on a dark slate that neither the picture's black border nor the game's colours share.
#include "platform/sdl/status_strip.h"

#include <algorithm>
#include <vector>

#include "platform/ansi.h"
#include "platform/sdl/sdl_internal.h"
#include "platform/text_screen.h"

namespace sdl {
namespace {

std::string text;
std::vector<std::uint8_t> codes;  // the text in code page 437
std::uint32_t version = 0;

constexpr std::uint8_t kBackground[3] = {32, 32, 48};
constexpr std::uint8_t kInk[3] = {224, 224, 224};
// Rows of a cell and its margins above and below, at the factor 1; a factor more for each so many pixels of
// the window's width (which the strip does not change, as it does the height).
constexpr int kRows = pc::kCellHeight + 4;
constexpr int kWidthPerFactor = 960;

int Factor(int windowWidth) { return std::max(1, windowWidth / kWidthPerFactor); }

}  // namespace

void SetStatus(const std::string& line) {
    if (line == text) return;
    text = line;
    codes.clear();
    const auto* p = reinterpret_cast<const unsigned char*>(text.c_str());
    while (*p != 0) {
        const std::uint32_t cp = pc::NextUtf8Codepoint(p);
        if (cp == 0x2026) {  // the ellipsis, which the code page lacks
            codes.insert(codes.end(), 3, '.');
            continue;
        }
        const int code = pc::UnicodeToCp437(cp);
        codes.push_back(code < 0 ? static_cast<std::uint8_t>('?') : static_cast<std::uint8_t>(code));
    }
    ++version;
    NotePictureMayHaveChanged();
}

const std::string& Status() { return text; }

int StatusStripHeight(int windowWidth, int windowHeight) {
    return text.empty() ? 0 : std::min(kRows * Factor(windowWidth), windowHeight / 2);
}

std::uint32_t StatusVersion() { return version; }

void DrawStatusStrip(std::uint8_t* pixels, int width, int height, int pitch, const SDL_PixelFormat* format) {
    const Uint32 background = SDL_MapRGB(format, kBackground[0], kBackground[1], kBackground[2]);
    const Uint32 ink = SDL_MapRGB(format, kInk[0], kInk[1], kInk[2]);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<Uint32*>(pixels + y * pitch);
        std::fill(row, row + width, background);
    }
    // The line in cells of the text font at factor 1, a cell's width in from the left; then enlarged.
    const int factor = std::max(1, height / kRows);
    const int margin = pc::kCellWidth * factor;
    const auto fits = static_cast<std::size_t>(std::max(0, (width - 2 * margin) / (pc::kCellWidth * factor)));
    const std::size_t count = std::min(codes.size(), fits);
    if (count == 0) return;
    const int cellsWidth = static_cast<int>(count) * pc::kCellWidth;
    std::vector<std::uint8_t> cells(static_cast<std::size_t>(cellsWidth * pc::kCellHeight));
    pc::RenderTextRow(codes.data(), count, 1, cells.data(), cellsWidth);
    const int top = (height - pc::kCellHeight * factor) / 2;
    for (int y = 0; y < pc::kCellHeight * factor; ++y) {
        auto* row = reinterpret_cast<Uint32*>(pixels + (top + y) * pitch) + margin;
        const std::uint8_t* from = cells.data() + (y / factor) * cellsWidth;
        for (int x = 0; x < cellsWidth * factor; ++x) {
            if (from[x / factor] != 0) row[x] = ink;
        }
    }
}

}  // namespace sdl
