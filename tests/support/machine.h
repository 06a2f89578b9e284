// Test helpers: a fresh headless machine in graphics mode, and keys typed straight into the BIOS buffer.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/bios_keys.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/headless/headless.h"
#include "platform/key_queue.h"
#include "platform/vga.h"
#include "runtime/runtime.h"

namespace testing_support {

// Time 0, empty keyboard, graphics mode with the default palette and a cleared window.
inline void FreshGraphicsMachine() {
    headless::Reset();
    pc::VgaResetForMode(pc::kModeGraphics);
    while (KeyWaiting()) (void)ReadKeyCode();
    // A delay after the flush's key test, so that the next test of a test does not count as polling.
    pc::Delay(0);
}

// Puts keys into the BIOS buffer as if typed ahead.
inline void TypeAhead(std::initializer_list<pc::BiosKey> keys) {
    for (const pc::BiosKey& k : keys) pc::KeyQueuePush(k);
}

inline constexpr pc::BiosKey kUp = pc::kKeyUp, kDown = pc::kKeyDown, kLeft = pc::kKeyLeft, kRight = pc::kKeyRight;
inline constexpr pc::BiosKey kEnter = pc::kKeyEnter, kEsc = pc::kKeyEsc;
inline constexpr pc::BiosKey Char(char c) { return {static_cast<std::uint8_t>(c), 0}; }

// A script for the headless backend, parsed or failed loudly.
inline void UseScript(const std::string& text) {
    std::vector<formats::ScriptStep> steps;
    std::string bad;
    if (!formats::ParseKeyScript(text, steps, bad)) throw std::string("bad test script token: ") + bad;
    headless::SetScript(std::move(steps));
}

// A loop that polls once per retrace, as the title and the question do; returns the retraces it waited.
inline int PollUntilKey() {
    int retraces = 0;
    while (!KeyWaiting()) {
        pc::WaitForRetrace();
        ++retraces;
    }
    return retraces;
}

// The byte at pixel (x, y) of the visible picture.
inline std::uint8_t Pixel(int x, int y) { return pc::videoWindow[y * 320 + x]; }

}  // namespace testing_support
