// Video memory, the DAC and what a mode set does to them, shared by every backend.
#include "platform/vga.h"

#include <cstring>

#include "platform/default_palette.h"
#include "platform/text_screen.h"

namespace pc {

std::uint8_t videoWindow[kVideoWindowSize];

namespace {

// The DAC starts as the BIOS left it; the text mode's colours are the first entries of the same table.
std::uint8_t dac[256 * 3];
bool dacLoaded = false;
std::uint8_t mode = kModeText;

void LoadDefaultPalette() {
    std::memcpy(dac, kDefaultPalette, sizeof dac);
    dacLoaded = true;
}

void EnsureDac() {
    if (!dacLoaded) LoadDefaultPalette();
}

}  // namespace

void DacWrite(std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    EnsureDac();
    std::uint8_t* e = dac + index * 3;
    e[0] = red & 0x3F;
    e[1] = green & 0x3F;
    e[2] = blue & 0x3F;
}

void DacRead(std::uint8_t index, std::uint8_t& red, std::uint8_t& green, std::uint8_t& blue) {
    EnsureDac();
    const std::uint8_t* e = dac + index * 3;
    red = e[0];
    green = e[1];
    blue = e[2];
}

const std::uint8_t* DacEntries() {
    EnsureDac();
    return dac;
}

void VgaResetForMode(std::uint8_t newMode) {
    std::memset(videoWindow, 0, sizeof videoWindow);
    LoadDefaultPalette();
    mode = newMode;
    if (mode == kModeText) TextScreenClear();
}

std::uint8_t VgaMode() { return mode; }

void RenderRgb(std::uint8_t* rgb) {
    if (mode != kModeGraphics) {
        std::memset(rgb, 0, kScreenWidth * kScreenHeight * 3);
        return;
    }
    const std::uint8_t* pal = DacEntries();
    for (int i = 0; i < kScreenWidth * kScreenHeight; ++i) {
        const std::uint8_t* e = pal + videoWindow[i] * 3;
        rgb[i * 3 + 0] = Expand6To8(e[0]);
        rgb[i * 3 + 1] = Expand6To8(e[1]);
        rgb[i * 3 + 2] = Expand6To8(e[2]);
    }
}

void RenderTextRgb(std::uint8_t* rgb) {
    static std::uint8_t cells[kTextPixelWidth * kTextPixelHeight];
    RenderTextScreen(cells);
    const std::uint8_t* pal = DacEntries();
    for (int i = 0; i < kTextPixelWidth * kTextPixelHeight; ++i) {
        for (int k = 0; k < 3; ++k) rgb[i * 3 + k] = Expand6To8(pal[cells[i] * 3 + k]);
    }
}

}  // namespace pc
