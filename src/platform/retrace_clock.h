// The vertical retrace of VGA mode 13h as a clock in integer nanoseconds, the one every backend counts by.
//
// Tick n starts at the first nanosecond at or after n / 70.086 s, so the ticks never drift however long
// the program runs, and the arithmetic is exact in 64 bits for any time a program can reach.
#pragma once

#include <cstdint>

namespace pc {

inline constexpr std::int64_t kNsPerMs = 1'000'000;
inline constexpr std::int64_t kNsPerSecond = 1'000'000'000;

// The refresh rate in millihertz: the 25.175 MHz dot clock over frames of 800 x 449 dots, rounded.
inline constexpr std::int64_t kDotClockHz = 25'175'000;
inline constexpr std::int64_t kDotsPerFrame = 800 * 449;
inline constexpr std::int64_t kRetraceMilliHz = 70'086;
static_assert((kDotClockHz * 1000 + kDotsPerFrame / 2) / kDotsPerFrame == kRetraceMilliHz);

// Nanoseconds of kRetraceMilliHz ticks: a tick lasts kTickSpan / kRetraceMilliHz ns.
inline constexpr std::int64_t kTickSpan = kNsPerSecond * 1000;

// The start of tick n (n >= 0), in nanoseconds after tick 0.
constexpr std::int64_t TickStartNs(std::int64_t n) {
    // Whole groups of kRetraceMilliHz ticks last exactly 10^12 ns; only the rest needs the division.
    const std::int64_t groups = n / kRetraceMilliHz, rest = n % kRetraceMilliHz;
    return groups * kTickSpan + (rest * kTickSpan + kRetraceMilliHz - 1) / kRetraceMilliHz;
}

// The tick whose interval holds t nanoseconds after tick 0 (tick 0 for any t up to 0).
constexpr std::int64_t TickAtNs(std::int64_t t) {
    if (t <= 0) return 0;
    const std::int64_t groups = t / kTickSpan, rest = t % kTickSpan;
    return groups * kRetraceMilliHz + rest * kRetraceMilliHz / kTickSpan;
}

// The retrace clock as a backend runs it: tick 0 at zeroNs of the backend's own nanosecond clock.
struct RetraceClock {
    std::int64_t zeroNs = 0;

    // The start of tick n on the backend's clock.
    constexpr std::int64_t TickStart(std::int64_t n) const { return zeroNs + TickStartNs(n); }

    // The tick whose interval holds time t of the backend's clock.
    constexpr std::int64_t TickAt(std::int64_t t) const { return TickAtNs(t - zeroNs); }
};

static_assert(TickStartNs(1) == 14'268'185 && TickStartNs(kRetraceMilliHz) == kTickSpan);
static_assert(TickAtNs(TickStartNs(70'087)) == 70'087 && TickAtNs(TickStartNs(70'087) - 1) == 70'086);

}  // namespace pc
