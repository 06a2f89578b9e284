// make-icon OUT.png: the desktop icon, a corner of the board with both players' marks, drawn by the game itself.
//
// The board's background, grid and marks are drawn into video memory with the game's own operations and
// colours, the corner of two by two cells is cut out and enlarged with whole pixels to 128 x 128.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "game/board.h"
#include "platform/headless/headless.h"
#include "platform/headless/png_file.h"
#include "platform/vga.h"
#include "screen/framebuffer.h"
#include "screen/palette.h"

namespace {

constexpr int kSize = 128;
constexpr int kScale = 6;
// The corner: from grid line x = 10 to x = 30 and from y = 20 to y = 40.
constexpr int kLeft = 10, kTop = 20, kCorner = 21;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-icon OUT.png\n");
        return 2;
    }
    headless::Reset();
    SetVideoMode(0x13);
    SetDacEntry(250, 10, 0, 20);  // the board's background, as each game sets it
    FillScreen(250);
    DrawGrid();
    DrawMark(static_cast<std::int16_t>(CellX[1]), static_cast<std::int16_t>(CellY[1]), 12, 'x');
    DrawMark(static_cast<std::int16_t>(CellX[2]), static_cast<std::int16_t>(CellY[1]), 2, 'o');
    DrawMark(static_cast<std::int16_t>(CellX[1]), static_cast<std::int16_t>(CellY[2]), 2, 'o');
    DrawMark(static_cast<std::int16_t>(CellX[2]), static_cast<std::int16_t>(CellY[2]), 12, 'x');

    std::vector<std::uint8_t> screen(pc::kScreenWidth * pc::kScreenHeight * 3);
    pc::RenderRgb(screen.data());
    std::vector<std::uint8_t> icon(kSize * kSize * 3);
    const int margin = (kSize - kCorner * kScale) / 2;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            // Outside the enlarged corner the icon continues in the background colour (a cell's inside).
            int sx = (x - margin) / kScale, sy = (y - margin) / kScale;
            if (x < margin || y < margin || sx >= kCorner || sy >= kCorner) sx = sy = 1;
            const std::uint8_t* p = &screen[((kTop + sy) * pc::kScreenWidth + kLeft + sx) * 3];
            for (int c = 0; c < 3; ++c) icon[(y * kSize + x) * 3 + c] = p[c];
        }
    }
    if (!headless::WritePng(argv[1], icon.data(), kSize, kSize)) {
        std::fprintf(stderr, "make-icon: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
