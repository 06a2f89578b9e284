// The windowed build's clocks: the retrace ticks, millisecond delays and the time of day.
#include "formats/recording.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/retrace_clock.h"
#include "platform/sdl/frame_stats.h"
#include "platform/sdl/sdl_internal.h"
#include "platform/system_clock.h"

namespace sdl {
namespace {

pc::RetraceClock retrace;

}  // namespace

std::int64_t NowNs() { return pc::MonotonicNs(); }

void StartRetraceClock() { retrace.zeroNs = NowNs(); }

const pc::RetraceClock& RetraceTicks() { return retrace; }

}  // namespace sdl

namespace pc {

// A system that falls behind skips ticks: the next tick is always counted from now, so the game's pace holds.
void WaitForRetrace() {
    const std::int64_t tick = sdl::retrace.TickAt(sdl::NowNs()) + 1;
    sdl::WaitUntil(sdl::retrace.TickStart(tick), false);
    sdl::StatsRetrace(tick);
    formats::RecordingRetrace();
}

void Delay(std::uint16_t ms) {
    if (ms == 0) return;
    sdl::WaitUntil(sdl::NowNs() + ms * sdl::kNsPerMs, false);
    formats::RecordingDelay(ms);
}

TimeOfDay Now() { return formats::RecordedTimeOfDay(LocalTimeOfDay()); }

}  // namespace pc
