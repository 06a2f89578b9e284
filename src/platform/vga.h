// The VGA hardware that every backend shares: the video memory window, the DAC and the mode's defaults.
#pragma once

#include <cstdint>

namespace pc {

// Size of the video memory window at segment A000h; the first 64000 bytes are the picture.
inline constexpr std::uint32_t kVideoWindowSize = 65536;
inline constexpr int kScreenWidth = 320;
inline constexpr int kScreenHeight = 200;

// BIOS mode numbers of the two modes the game uses.
inline constexpr std::uint8_t kModeText = 0x03;
inline constexpr std::uint8_t kModeGraphics = 0x13;

// The video memory window. A 16-bit offset always lands inside it.
extern std::uint8_t videoWindow[kVideoWindowSize];

// Writes one DAC entry; each component keeps its low six bits, as the DAC does.
void DacWrite(std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue);

// Reads one DAC entry back.
void DacRead(std::uint8_t index, std::uint8_t& red, std::uint8_t& green, std::uint8_t& blue);

// The 256 DAC entries as 768 bytes (red, green, blue), for the backends that show the picture.
const std::uint8_t* DacEntries();

// What a BIOS mode set does to the hardware: clears video memory and loads the mode's default palette.
void VgaResetForMode(std::uint8_t mode);

// The mode last set (text mode until the game switches).
std::uint8_t VgaMode();

// Expands a 6-bit DAC component to 8 bits so that 0 stays 0 and 63 becomes 255.
inline constexpr std::uint8_t Expand6To8(std::uint8_t v) { return static_cast<std::uint8_t>((v << 2) | (v >> 4)); }

// Converts the visible picture through the DAC into 320 x 200 packed RGB (960 bytes a row).
void RenderRgb(std::uint8_t* rgb);

// Converts the text screen through the DAC's first 16 entries into 720 x 400 packed RGB, as it is shown.
void RenderTextRgb(std::uint8_t* rgb);

}  // namespace pc
