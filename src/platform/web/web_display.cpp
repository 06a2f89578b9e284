// The web backend's display and clocks: the 70.086 Hz retrace ticks, the waits, and the picture shown.
//
// The module runs on the page's only thread, so every wait gives the page its turn (through Asyncify):
// key events arrive and the picture is handed over only while the game waits. A picture that changed is
// shown at once when the current tick has shown none yet, and at the next tick otherwise.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/clock.h"
#include "platform/display.h"
#include "platform/key_queue.h"
#include "platform/vga.h"
#include "platform/web/web_internal.h"
#include "platform/web/web_page.h"

namespace webpc {
namespace {

constexpr int kPixels = pc::kScreenWidth * pc::kScreenHeight;
constexpr double kMsPerTick = 1000.0 / pc::kRetraceHz;

double tickZero = 0;
std::int64_t lastWaitedTick = 0;
std::uint32_t retraces = 0;

// What the page shows, to find out whether a new picture is owed.
std::uint8_t shownVideo[kPixels];
std::uint8_t shownDac[256 * 3];
std::uint8_t shownMode = 0xFF;
std::uint32_t rgba[kPixels];
std::uint32_t colours[256];

bool mayHaveChanged = true;
std::int64_t lastShowTick = -1;

// Converts the picture through the DAC into RGBA bytes (red first in memory: a little-endian word).
void ShowPicture(bool coloursChanged) {
    if (coloursChanged) {
        for (int i = 0; i < 256; ++i) {
            const std::uint8_t* e = shownDac + i * 3;
            colours[i] = 0xFF000000u | (static_cast<std::uint32_t>(pc::Expand6To8(e[2])) << 16) |
                         (static_cast<std::uint32_t>(pc::Expand6To8(e[1])) << 8) | pc::Expand6To8(e[0]);
        }
    }
    for (int i = 0; i < kPixels; ++i) rgba[i] = colours[shownVideo[i]];
    PageShowPicture(reinterpret_cast<const std::uint8_t*>(rgba));
}

// The text screen's 16 colours are the first 16 DAC entries, so a fade of the DAC fades the text too.
void ShowTextColours() {
    std::uint8_t rgb[48];
    for (int i = 0; i < 48; ++i) rgb[i] = pc::Expand6To8(shownDac[i]);
    PageTextColours(rgb);
}

}  // namespace

double NowMs() { return emscripten_get_now(); }

void StartRetraceClock() {
    tickZero = NowMs();
    lastWaitedTick = 0;
}

double TickTime(std::int64_t n) { return tickZero + static_cast<double>(n) * kMsPerTick; }

std::int64_t TickIndex(double t) {
    if (t <= tickZero) return 0;
    // A hair of tolerance, so that the time TickTime(n) itself falls in tick n despite rounding.
    return static_cast<std::int64_t>(std::floor((t - tickZero) / kMsPerTick + 1e-9));
}

void NotePictureMayHaveChanged() { mayHaveChanged = true; }

void ShowIfChanged() {
    mayHaveChanged = false;
    const std::uint8_t mode = pc::VgaMode();
    const bool modeChanged = mode != shownMode;
    const bool dacChanged = modeChanged || std::memcmp(shownDac, pc::DacEntries(), sizeof shownDac) != 0;
    if (dacChanged) std::memcpy(shownDac, pc::DacEntries(), sizeof shownDac);
    shownMode = mode;
    if (mode == pc::kModeGraphics) {
        const bool videoChanged = modeChanged || std::memcmp(shownVideo, pc::videoWindow, sizeof shownVideo) != 0;
        if (!videoChanged && !dacChanged) return;
        if (videoChanged) std::memcpy(shownVideo, pc::videoWindow, sizeof shownVideo);
        ShowPicture(dacChanged);
    } else {
        if (dacChanged) ShowTextColours();
        ShowTextScreen();
    }
    lastShowTick = TickIndex(NowMs());
}

void WaitUntil(double deadline, bool untilKey) {
    NotePictureMayHaveChanged();
    for (;;) {
        double now = NowMs();
        if (mayHaveChanged && TickIndex(now) > lastShowTick) {
            ShowIfChanged();
            now = NowMs();
        }
        if (untilKey && pc::KeyQueueSize() > 0) return;
        if (now >= deadline) return;
        double wake = deadline;
        // One picture per tick: one changed again within the tick is shown at the next.
        if (mayHaveChanged) wake = std::min(wake, TickTime(lastShowTick + 1));
        PageSleep(wake - now, untilKey);
    }
}

}  // namespace webpc

namespace pc {

void SetMode(std::uint8_t mode) {
    VgaResetForMode(mode);
    webpc::ResetTextScreen();
    webpc::PageSetMode(mode);
    webpc::NotePictureMayHaveChanged();
}

// The next tick is counted from now: a page that was held up (a hidden tab, a busy machine) skips the ticks
// it missed instead of racing through them.
void WaitForRetrace() {
    const std::int64_t tick = std::max(webpc::TickIndex(webpc::NowMs()) + 1, webpc::lastWaitedTick + 1);
    webpc::WaitUntil(webpc::TickTime(tick), false);
    webpc::lastWaitedTick = tick;
    webpc::PageRetrace(++webpc::retraces);
}

void Delay(std::uint16_t ms) {
    if (ms == 0) return;
    webpc::WaitUntil(webpc::NowMs() + ms, false);
}

TimeOfDay Now() { return webpc::PageTimeOfDay(); }

}  // namespace pc
