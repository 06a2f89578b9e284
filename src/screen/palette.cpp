// The VGA palette: entry access, the retrace wait, snapshots and the fades, reading the DAC back each step.
#include "screen/palette.h"

#include "platform/display.h"
#include "platform/vga.h"
#include "runtime/runtime.h"

namespace {

// Moves the 256 VGA palette entries between the DAC and two file-wide snapshots, and fades them in
// steps. The fades store no progress: each step reads the DAC, shifts every component by at most
// one and writes it back, so a fade carries on from the colours on show. SaveFadeTarget has to run
// while the wanted colours are still in the DAC, before BlackOutPalette.
PaletteSnapshot FadeTarget;
PaletteSnapshot StartPalette;

void CopyDacInto(PaletteSnapshot& snapshot) {
    for (int i = 0; i < 256; ++i) {
        DacColor& e = snapshot.entries[i];
        GetDacEntry(static_cast<std::uint8_t>(i), e.red, e.green, e.blue);
    }
}

}  // namespace

void SetDacEntry(std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    pc::DacWrite(index, red, green, blue);
}

void GetDacEntry(std::uint8_t index, std::uint8_t& red, std::uint8_t& green, std::uint8_t& blue) {
    pc::DacRead(index, red, green, blue);
}

void WaitRetrace() { pc::WaitForRetrace(); }

void BlackOutPalette() {
    WaitRetrace();
    for (int i = 0; i < 256; ++i) SetDacEntry(static_cast<std::uint8_t>(i), 0, 0, 0);
}

void SaveFadeTarget() { CopyDacInto(FadeTarget); }

void SaveStartPalette() { CopyDacInto(StartPalette); }

// Until SaveStartPalette has run, the snapshot is all zeros and this writes black.
void RestoreStartPalette() {
    for (int i = 0; i < 256; ++i) {
        const DacColor& e = StartPalette.entries[i];
        SetDacEntry(static_cast<std::uint8_t>(i), e.red, e.green, e.blue);
    }
}

// Components climb at the same rate and stop separately: from black towards red 60, green 20, both
// are 20 after 20 steps, then only red rises. One already above its target is left there.
void FadeInStep() {
    for (int i = 0; i < 256; ++i) {
        const DacColor& target = FadeTarget.entries[i];
        std::uint8_t r, g, b;
        GetDacEntry(static_cast<std::uint8_t>(i), r, g, b);
        if (r < target.red) ++r;
        if (g < target.green) ++g;
        if (b < target.blue) ++b;
        SetDacEntry(static_cast<std::uint8_t>(i), r, g, b);
    }
}

void FadeOutStep() {
    for (int i = 0; i < 256; ++i) {
        std::uint8_t r, g, b;
        GetDacEntry(static_cast<std::uint8_t>(i), r, g, b);
        if (r > 0) --r;
        if (g > 0) --g;
        if (b > 0) --b;
        SetDacEntry(static_cast<std::uint8_t>(i), r, g, b);
    }
}

void FadeIn() {
    // 63 steps reach any target from black; the 64th only waits, as the original's did.
    for (int step = 0; step < 64; ++step) {
        WaitRetrace();
        FadeInStep();
    }
}

void FadeOut(std::uint16_t ms) {
    // DAC components are 6 bits wide, so 63 steps bring even the brightest to 0.
    for (int step = 0; step < 63; ++step) {
        FadeOutStep();
        if (ms != 0) {
            DelayMs(ms);
        } else {
            WaitRetrace();
        }
    }
}
