// The system's clocks through clock_gettime.
#include "platform/system_clock.h"

#include <time.h>

#include "platform/retrace_clock.h"

namespace pc {

// Joins seconds and nanoseconds of the monotonic clock into one count, and splits the real-time
// clock into local time.
std::int64_t MonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * kNsPerSecond + ts.tv_nsec;
}

TimeOfDay LocalTimeOfDay() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    // Whole hundredths, cut off: 987654321 ns gives 98, never above 99.
    return {static_cast<std::uint8_t>(local.tm_hour), static_cast<std::uint8_t>(local.tm_min),
            static_cast<std::uint8_t>(local.tm_sec), static_cast<std::uint8_t>(ts.tv_nsec / 10000000)};
}

}  // namespace pc
