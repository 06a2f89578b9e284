// Test helpers for pictures and palettes: snapshots of the visible bytes, a busy background, DAC entries.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/vga.h"
#include "screen/palette.h"

namespace testing_support {

using Picture = std::vector<std::uint8_t>;  // the 64000 visible bytes

inline Picture Snapshot() { return Picture(pc::videoWindow, pc::videoWindow + 64000); }

// A background in which neighbouring pixels differ and no value is a colour the tests draw in.
inline void FillPattern() {
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            pc::videoWindow[y * 320 + x] = static_cast<std::uint8_t>(16 + (x * 7 + y * 13) % 200);
}

// One palette entry as the DAC holds it.
inline DacColor Entry(int index) {
    DacColor c;
    GetDacEntry(static_cast<std::uint8_t>(index), c.red, c.green, c.blue);
    return c;
}

}  // namespace testing_support
