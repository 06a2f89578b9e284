// The display service of each backend: the video BIOS mode set and the vertical retrace.
#pragma once

#include <cstdint>

namespace pc {

// Sets a BIOS video mode (0x13 graphics, 0x03 text): clears the screen and loads its default palette.
void SetMode(std::uint8_t mode);

// Returns at the start of the next tick of the retrace clock (platform/retrace_clock.h).
void WaitForRetrace();

}  // namespace pc
