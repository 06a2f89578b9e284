// The clocks of the system a backend runs on (POSIX), for the backends that keep real time: the window and
// the match process.
#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace pc {

// Nanoseconds of the monotonic clock: it never jumps when the system's time is set, so ticks and waits hold.
std::int64_t MonotonicNs();

// The system's local time of day, to the hundredth, as DOS reports it.
TimeOfDay LocalTimeOfDay();

}  // namespace pc
