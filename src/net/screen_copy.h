// A copy of the game's screen as the clients hold it, and the changes that bring one copy up to another.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/vga_copy.h"

namespace net {

// The VGA's copy: video memory (320 x 200, row after row) then the DAC (256 x red, green, blue).
inline constexpr std::size_t kVideoBytes = pc::kCopyPictureBytes;
inline constexpr std::size_t kDacBytes = pc::kCopyDacBytes;
inline constexpr std::size_t kScreenBytes = kVideoBytes + kDacBytes;
using ScreenCopy = pc::VgaCopy;

// The largest span list a picture may carry once inflated.
inline constexpr std::size_t kMaxChangeBytes = 131072;

// The span list that turns `have` into `want`, deflated when that is smaller; empty when they are equal.
// Sets deflated accordingly.
std::vector<std::uint8_t> MakeChanges(const ScreenCopy& have, const ScreenCopy& want, bool& deflated);

// Applies a picture's changes to `copy`. On changes that do not fit, leaves a partly changed copy,
// returns false and says why in error.
bool ApplyChanges(ScreenCopy& copy, const std::vector<std::uint8_t>& changes, bool deflated, std::string& error);

}  // namespace net
