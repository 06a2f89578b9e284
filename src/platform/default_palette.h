// The standard VGA default 256-colour palette that a mode 13h set loads.
#pragma once

#include <cstdint>

namespace pc {

// Entry i is {red, green, blue}, each 0..63.
extern const std::uint8_t kDefaultPalette[256][3];

}  // namespace pc
