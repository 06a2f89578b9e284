// The copy of the graphics screen, taken from and put back into the VGA.
#include "platform/vga_copy.h"

#include <cstring>

namespace pc {
namespace {

bool Take(std::uint8_t* copy, const std::uint8_t* now, std::size_t size) {
    if (std::memcmp(copy, now, size) == 0) return false;
    std::memcpy(copy, now, size);
    return true;
}

}  // namespace

bool TakePicture(VgaCopy& copy) { return Take(copy.data(), videoWindow, kCopyPictureBytes); }

bool TakeDac(VgaCopy& copy) { return Take(copy.data() + kCopyPictureBytes, DacEntries(), kCopyDacBytes); }

void PutCopy(const VgaCopy& copy) {
    std::memcpy(videoWindow, copy.data(), kCopyPictureBytes);
    const std::uint8_t* dac = CopyDac(copy);
    for (int i = 0; i < 256; ++i) {
        const std::uint8_t* e = dac + i * 3;
        DacWrite(static_cast<std::uint8_t>(i), e[0], e[1], e[2]);
    }
}

}  // namespace pc
