// The event loop behind every wait: events handled, the picture presented, the thread asleep otherwise.
#include <algorithm>

#include "platform/picture_pacing.h"
#include "platform/process.h"
#include "platform/sdl/frame_stats.h"
#include "platform/sdl/gamepad.h"
#include "platform/sdl/sdl_internal.h"
#include "platform/system_clock.h"

namespace sdl {
namespace {

// The longest single sleep, so that a signal that slips in just before a sleep still ends the program soon.
constexpr std::int64_t kMaxSleepNs = 100 * kNsPerMs;

// Below this the event wait's millisecond timeout is too coarse; the rest is slept exactly.
constexpr std::int64_t kFineSleepNs = 2 * kNsPerMs;

// Asking the window system for events costs system calls; within this time of the last asking, the events
// already fetched are handled without asking again.
constexpr std::int64_t kPumpIntervalNs = kNsPerMs;

std::int64_t lastPump = -kPumpIntervalNs;

// Sleeps until t or the next event, whichever comes first.
void SleepUntil(std::int64_t t) {
    const std::int64_t now = NowNs();
    const std::int64_t remaining = std::min(t - now, kMaxSleepNs);
    if (remaining <= 0) return;
    if (WindowOpen() && remaining > kFineSleepNs) {
        SDL_Event event;
        const int ms = static_cast<int>((remaining - kNsPerMs) / kNsPerMs);
        const int got = SDL_WaitEventTimeout(&event, ms);
        lastPump = NowNs();  // the wait fetched whatever had come
        if (got == 1) DispatchEvent(event);
        return;
    }
    pc::SleepUntilNs(now + remaining);
}

}  // namespace

void DispatchEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            pc::Exit(0);
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) pc::Exit(0);
            DisplayWindowEvent(event.window);
            KeyboardEvent(event);
            break;
        case SDL_MOUSEMOTION:
            DisplayPointerMoved();
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (event.button.button == SDL_BUTTON_LEFT) DisplayPointerClicked(event.button.x, event.button.y);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
        case SDL_TEXTINPUT:
            KeyboardEvent(event);
            break;
        case SDL_SYSWMEVENT:
            SystemEvent(event.syswm.msg);
            break;
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED:
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
        case SDL_CONTROLLERAXISMOTION:
            GamepadInput(event);
            break;
        default:
            break;
    }
}

void PumpEvents() {
    if (WindowOpen()) {
        const std::int64_t now = NowNs();
        if (now - lastPump >= kPumpIntervalNs) {
            SDL_PumpEvents();
            lastPump = now;
        }
        SDL_Event event;
        while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) DispatchEvent(event);
        GamepadRepeatsDue();
    }
    DisplayPointerIdle();
    CheckSignals();
    StatsPoll();
}

void WaitUntil(std::int64_t deadline, bool untilKey) {
    struct Window {
        std::int64_t Now() { return NowNs(); }
        void Pump() { PumpEvents(); }
        bool Owed() { return WindowOpen() && PictureMayHaveChanged(); }
        void Show() { (void)PresentIfChanged(); }
        std::int64_t LastShownTick() { return LastPresentTick(); }
        void Sleep(std::int64_t t, bool) { SleepUntil(std::min(t, GamepadNextRepeat())); }
    } window;
    NotePictureMayHaveChanged();
    pc::WaitShowingPictures(window, RetraceTicks(), deadline, untilKey);
}

}  // namespace sdl
