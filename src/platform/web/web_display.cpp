// The web backend's display and clocks: the retrace ticks, the waits, and the picture shown.
//
// The module runs on the page's only thread, so every wait gives the page its turn (through Asyncify):
// key events arrive and the picture is handed over only while the game waits. A picture that changed is
// shown at once when the current tick has shown none yet, and at the next tick otherwise.
#include <emscripten/emscripten.h>

#include <limits>

#include "platform/clock.h"
#include "platform/display.h"
#include "platform/picture_pacing.h"
#include "platform/retrace_clock.h"
#include "platform/vga.h"
#include "platform/vga_copy.h"
#include "platform/web/web_internal.h"
#include "platform/web/web_page.h"

namespace web {
namespace {

constexpr std::size_t kPixels = pc::kCopyPictureBytes;
pc::RetraceClock retrace;
std::uint32_t retraces = 0;

// What the page shows, to find out whether a new picture is owed.
pc::VgaCopy shown{};
std::uint8_t shownMode = 0xFF;
std::uint32_t rgba[kPixels];
std::uint32_t colours[256];

bool mayHaveChanged = true;
std::int64_t lastShowTick = -1;

// Tells the page of a new picture, its colours through the DAC as RGBA: the page draws it at its next frame.
void ShowPicture(bool coloursChanged) {
    if (coloursChanged) DacColours(pc::CopyDac(shown), colours);
    PageShowPicture();
}

}  // namespace

void DacColours(const std::uint8_t* dac, std::uint32_t* out) {
    for (int i = 0; i < 256; ++i) {
        const std::uint8_t* e = dac + i * 3;
        out[i] = 0xFF000000u | (static_cast<std::uint32_t>(pc::Expand6To8(e[2])) << 16) |
                 (static_cast<std::uint32_t>(pc::Expand6To8(e[1])) << 8) | pc::Expand6To8(e[0]);
    }
}

const std::uint8_t* ShownPixels() { return shown.data(); }

const std::uint32_t* ShownColours() { return colours; }

const std::uint8_t* ShownRgba() {
    for (std::size_t i = 0; i < kPixels; ++i) rgba[i] = colours[shown[i]];
    return reinterpret_cast<const std::uint8_t*>(rgba);
}

// The page's milliseconds carry microseconds at best, so whole nanoseconds lose nothing, and the clock
// never runs backwards.
std::int64_t NowNs() { return static_cast<std::int64_t>(emscripten_get_now() * static_cast<double>(pc::kNsPerMs)); }

void StartRetraceClock() { retrace.zeroNs = NowNs(); }

void NotePictureMayHaveChanged() { mayHaveChanged = true; }

void ShowIfChanged() {
    mayHaveChanged = false;
    const std::uint8_t mode = pc::VgaMode();
    const bool modeChanged = mode != shownMode;
    const bool dacChanged = pc::TakeDac(shown) || modeChanged;
    shownMode = mode;
    if (mode == pc::kModeGraphics) {
        const bool videoChanged = pc::TakePicture(shown) || modeChanged;
        if (!videoChanged && !dacChanged) return;
        ShowPicture(dacChanged);
    } else {
        ShowTextScreen(dacChanged);
    }
    lastShowTick = retrace.TickAt(NowNs());
}

void WaitUntil(std::int64_t deadline, bool untilKey) {
    struct Page {
        std::int64_t Now() { return NowNs(); }
        void Pump() {}  // the page's events run while the module sleeps
        bool Owed() { return mayHaveChanged; }
        void Show() { ShowIfChanged(); }
        std::int64_t LastShownTick() { return lastShowTick; }
        void Sleep(std::int64_t t, bool untilKey) {
            // No deadline is no timer: the page's timers take at most about 24 days.
            const double ms = t == kForever ? std::numeric_limits<double>::infinity()
                                            : static_cast<double>(t - NowNs()) / static_cast<double>(pc::kNsPerMs);
            PageSleep(ms, untilKey);
        }
    } page;
    NotePictureMayHaveChanged();
    pc::WaitShowingPictures(page, retrace, deadline, untilKey);
}

}  // namespace web

namespace pc {

void SetMode(std::uint8_t mode) {
    VgaResetForMode(mode);
    web::ResetTextScreen();
    web::PageSetMode(mode);
    web::NotePictureMayHaveChanged();
}

// The next tick is counted from now: a page that was held up (a hidden tab, a busy machine) skips the ticks
// it missed instead of racing through them.
void WaitForRetrace() {
    const std::int64_t tick = web::retrace.TickAt(web::NowNs()) + 1;
    web::WaitUntil(web::retrace.TickStart(tick), false);
    web::PageRetrace(++web::retraces);
    web::ReplayRetrace();
}

// The page's timers wake a millisecond or two late, and a wait that shows a picture takes two of them: a run
// of delays (a fade) would run a half slower than the game's. So a delay that follows closely on the one
// before is counted from when that one was due; one after a longer pause, from now.
void Delay(std::uint16_t ms) {
    if (ms == 0) return;
    constexpr std::int64_t kLateNs = 4 * pc::kNsPerMs;
    static std::int64_t lastDue = std::numeric_limits<std::int64_t>::min() / 2;
    const std::int64_t now = web::NowNs();
    lastDue = (now - lastDue < kLateNs ? lastDue : now) + ms * pc::kNsPerMs;
    web::WaitUntil(lastDue, false);
    web::ReplayDelay(ms);
}

TimeOfDay Now() { return web::ReplayTimeOfDay(web::PageTimeOfDay()); }

}  // namespace pc
