// The VGA palette: single entries, the retrace wait, snapshots and the fades.
#pragma once

#include <cstdint>

struct DacColor {
    std::uint8_t red, green, blue;
};

struct PaletteSnapshot {
    DacColor entries[256];
};
static_assert(sizeof(PaletteSnapshot) == 768);

// Sets one palette entry.
void SetDacEntry(std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue);

// Reads one palette entry.
void GetDacEntry(std::uint8_t index, std::uint8_t& red, std::uint8_t& green, std::uint8_t& blue);

// Returns at the start of the next vertical retrace.
void WaitRetrace();

// One retrace wait, then all 256 entries black.
void BlackOutPalette();

// FadeTarget becomes a copy of the DAC.
void SaveFadeTarget();

// StartPalette becomes a copy of the DAC.
void SaveStartPalette();

// The DAC becomes a copy of StartPalette.
void RestoreStartPalette();

// One fade-in step: every component below its FadeTarget value rises by 1.
void FadeInStep();

// One fade-out step: every component above 0 falls by 1.
void FadeOutStep();

// 64 retrace-paced steps up towards FadeTarget.
void FadeIn();

// 63 steps down to black, each followed by a delay of ms milliseconds (a retrace when 0).
void FadeOut(std::uint16_t ms);
