// make-icon DIR: the desktop icons, a corner of the board with both players' marks, drawn by the game itself,
// as DIR/NxN/apps/viivaruutu.png for each size of the icon theme.
//
// The board's background, grid and marks are drawn into video memory with the game's own operations and
// colours, and the corner of two by two cells is cut out and enlarged by the largest whole factor that fits
// (at 16 pixels, where the 21-pixel corner does not fit, its middle is kept).
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/png_file.h"
#include "game/board.h"
#include "platform/headless/headless.h"
#include "platform/vga.h"
#include "screen/framebuffer.h"
#include "screen/palette.h"

namespace {

constexpr int kSizes[] = {16, 32, 48, 64, 128, 256};
// The corner: from grid line x = 10 to x = 30 and from y = 20 to y = 40.
constexpr int kLeft = 10, kTop = 20, kCorner = 21;

// The icon of size x size pixels from the picture of the corner.
std::vector<std::uint8_t> Icon(const std::vector<std::uint8_t>& screen, int size) {
    const int scale = size >= kCorner ? size / kCorner : 1;
    const int margin = (size - kCorner * scale) / 2;  // below zero: the corner's edges are cut off
    std::vector<std::uint8_t> icon(static_cast<std::size_t>(size * size * 3));
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Outside the enlarged corner the icon continues in the background colour (a cell's inside).
            int sx = (x - margin) / scale, sy = (y - margin) / scale;
            if (x < margin || y < margin || sx >= kCorner || sy >= kCorner) sx = sy = 1;
            const std::uint8_t* p =
                &screen[static_cast<std::size_t>(((kTop + sy) * pc::kScreenWidth + kLeft + sx) * 3)];
            for (int c = 0; c < 3; ++c) icon[static_cast<std::size_t>((y * size + x) * 3 + c)] = p[c];
        }
    }
    return icon;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-icon DIR\n");
        return 2;
    }
    headless::Reset();
    SetVideoMode(0x13);
    SetDacEntry(250, 10, 0, 20);  // the board's background, as each game sets it
    FillScreen(250);
    game::DrawGrid();
    game::DrawMark(static_cast<std::int16_t>(game::CellX[1]), static_cast<std::int16_t>(game::CellY[1]), 12, 'x');
    game::DrawMark(static_cast<std::int16_t>(game::CellX[2]), static_cast<std::int16_t>(game::CellY[1]), 2, 'o');
    game::DrawMark(static_cast<std::int16_t>(game::CellX[1]), static_cast<std::int16_t>(game::CellY[2]), 2, 'o');
    game::DrawMark(static_cast<std::int16_t>(game::CellX[2]), static_cast<std::int16_t>(game::CellY[2]), 12, 'x');

    std::vector<std::uint8_t> screen(pc::kScreenWidth * pc::kScreenHeight * 3);
    pc::RenderRgb(screen.data());
    for (const int size : kSizes) {
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        const std::filesystem::path folder = std::filesystem::path(argv[1]) / name / "apps";
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        const std::vector<std::uint8_t> icon = Icon(screen, size);
        if (error || !formats::WritePng((folder / "viivaruutu.png").c_str(), icon.data(), size, size)) {
            std::fprintf(stderr, "make-icon: cannot write %s\n", (folder / "viivaruutu.png").c_str());
            return 1;
        }
    }
    return 0;
}
