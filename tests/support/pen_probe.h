// Where a font's pen stands, seen only through what it draws: a probe glyph drawn at the pen.
#pragma once

#include <cstdint>
#include <cstring>
#include <ostream>

#include "platform/vga.h"
#include "runtime/short_text.h"

namespace testing_support {

struct SeenPen {
    int x, y;    // the pen, from the window offset of the probe's first ink cell
    int colour;  // the probe's ink; -1 when the probe drew nothing
    bool operator==(const SeenPen&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const SeenPen& p) {
    return out << "pen (" << p.x << ", " << p.y << ") colour " << p.colour;
}

// A byte that none of the tests draws in.
inline constexpr std::uint8_t kProbeBackground = 0xEE;

// Draws probe with draw (a font's DrawText) at the pen as it stands, over a window of kProbeBackground,
// and finds the first byte it changed. The probe's first ink cell in reading order lies inkColumn to
// the right of and inkRow below the pen, so the pen is that many pixels back from the byte found.
inline SeenPen SeePen(void (*draw)(const ShortText&), const char* probe, int inkColumn, int inkRow) {
    std::memset(pc::videoWindow, kProbeBackground, pc::kVideoWindowSize);
    draw(MakeText(probe));
    for (int offset = 0; offset < static_cast<int>(pc::kVideoWindowSize); ++offset) {
        if (pc::videoWindow[offset] != kProbeBackground) {
            const int penOffset = offset - inkRow * pc::kScreenWidth - inkColumn;
            return {penOffset % pc::kScreenWidth, penOffset / pc::kScreenWidth, pc::videoWindow[offset]};
        }
    }
    return {0, 0, -1};
}

}  // namespace testing_support
