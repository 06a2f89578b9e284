// The clocks of the system a backend runs on, for the backends that keep real time: the window and the match
// process. One source for each system: system_clock_posix.cpp, system_clock_windows.cpp.
#pragma once

#include <cstdint>
#include <ctime>

#include "platform/clock.h"

namespace pc {

// Nanoseconds of the monotonic clock: it never jumps when the system's time is set, so ticks and waits hold.
std::int64_t MonotonicNs();

// The system's local time of day, to the hundredth, as DOS reports it.
TimeOfDay LocalTimeOfDay();

// Sleeps until the monotonic clock reads at least ns, or less when a signal comes (the caller looks at it).
void SleepUntilNs(std::int64_t ns);

// A moment of the system's clock as the calendar's local date and time.
std::tm LocalCalendar(std::time_t when);

}  // namespace pc
