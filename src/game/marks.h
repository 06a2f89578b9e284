// The 7 x 7 pictures of the two players' marks.
#pragma once

#include <cstdint>

namespace game {

// Row by row from the top, each row left to right; 1 takes the mark's colour, 0 keeps the pixel.
extern const std::uint8_t CrossBitmap[49];
extern const std::uint8_t NoughtBitmap[49];

}  // namespace game
