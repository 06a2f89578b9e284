// Timing records for the benchmark: retraces, presents and key-to-picture latency.
//
// The game links the empty versions (frame_stats_off.cpp); the benchmark build links frame_stats.cpp,
// which reports on standard error when sent SIGUSR1 and starts a new period.
#pragma once

#include <cstdint>

namespace sdl {

// Sets up the reporting.
void StatsStart();

// A retrace wait returned at the start of tick n.
void StatsRetrace(std::int64_t tick);

// A frame was presented at time t (after the window system took it).
void StatsPresent(std::int64_t t);

// A key event reached the buffer at time t; false when the full buffer dropped it.
void StatsKeyEvent(std::int64_t t, bool kept);

// The game took the oldest key from the buffer.
void StatsKeyTaken();

// Writes the report if one was asked for.
void StatsPoll();

}  // namespace sdl
