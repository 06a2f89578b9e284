// The windowed build's clocks: the 70.086 Hz retrace ticks, millisecond delays and the time of day.
#include <time.h>

#include "platform/clock.h"
#include "platform/display.h"
#include "platform/sdl/frame_stats.h"
#include "platform/sdl/sdl_internal.h"

namespace sdlpc {
namespace {

// The retrace clock as an exact ratio: tick n starts n * 10^12 / 70086 ns after tick 0.
constexpr unsigned __int128 kTickNumerator = 1000000000000ull;
constexpr unsigned __int128 kTickDenominator = 70086;
static_assert(kTickDenominator == static_cast<unsigned>(pc::kRetraceHz * 1000 + 0.5));

std::int64_t tickZero = 0;

}  // namespace

std::int64_t NowNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void StartRetraceClock() { tickZero = NowNs(); }

std::int64_t TickTime(std::int64_t n) {
    const unsigned __int128 scaled = static_cast<unsigned __int128>(n) * kTickNumerator;
    return tickZero + static_cast<std::int64_t>((scaled + kTickDenominator - 1) / kTickDenominator);
}

std::int64_t TickIndex(std::int64_t t) {
    if (t <= tickZero) return 0;
    const unsigned __int128 scaled = static_cast<unsigned __int128>(t - tickZero) * kTickDenominator;
    return static_cast<std::int64_t>(scaled / kTickNumerator);
}

}  // namespace sdlpc

namespace pc {

// A system that falls behind skips ticks: the next tick is always counted from now, so the game's pace holds.
void WaitForRetrace() {
    const std::int64_t tick = sdlpc::TickIndex(sdlpc::NowNs()) + 1;
    sdlpc::WaitUntil(sdlpc::TickTime(tick), false);
    sdlpc::StatsRetrace(tick);
}

void Delay(std::uint16_t ms) {
    if (ms == 0) return;
    sdlpc::WaitUntil(sdlpc::NowNs() + ms * sdlpc::kNsPerMs, false);
}

TimeOfDay Now() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    return {static_cast<std::uint8_t>(local.tm_hour), static_cast<std::uint8_t>(local.tm_min),
            static_cast<std::uint8_t>(local.tm_sec), static_cast<std::uint8_t>(ts.tv_nsec / 10000000)};
}

}  // namespace pc
