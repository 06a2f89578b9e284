// A copy of the VGA's graphics screen as a backend last passed it on, so that what changed since, and so
// is owed, can be told: the page's picture, each online player's copy of the match.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/vga.h"

namespace pc {

// The picture of video memory (320 x 200, row after row), then the DAC (256 x red, green, blue).
inline constexpr std::size_t kCopyPictureBytes = static_cast<std::size_t>(kScreenWidth) * kScreenHeight;
inline constexpr std::size_t kCopyDacBytes = 256 * 3;
using VgaCopy = std::array<std::uint8_t, kCopyPictureBytes + kCopyDacBytes>;

// Copies the picture in video memory into the copy; returns whether it differed.
bool TakePicture(VgaCopy& copy);

// Copies the DAC's entries into the copy; returns whether they differed.
bool TakeDac(VgaCopy& copy);

// The copy's DAC entries (768 bytes), as DacEntries() gives the DAC's.
inline const std::uint8_t* CopyDac(const VgaCopy& copy) { return copy.data() + kCopyPictureBytes; }

// Puts the copy into video memory and the DAC, as a backend shows a screen that another machine drew.
void PutCopy(const VgaCopy& copy);

}  // namespace pc
