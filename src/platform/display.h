// The display service of each backend: the video BIOS mode set and the vertical retrace.
#pragma once

#include <cstdint>

namespace pc {

// Sets a BIOS video mode (0x13 graphics, 0x03 text): clears the screen and loads its default palette.
void SetMode(std::uint8_t mode);

// Returns at the start of the next frame of the 70.086 Hz display clock.
void WaitForRetrace();

// Refresh rate of VGA mode 13h: 25.175 MHz / (800 x 449).
inline constexpr double kRetraceHz = 70.086;

}  // namespace pc
