// The game's build keeps no timing records.
#include "platform/sdl/frame_stats.h"

namespace sdl {

void StatsStart() {}
void StatsRetrace(std::int64_t) {}
void StatsPresent(std::int64_t) {}
void StatsKeyEvent(std::int64_t, bool) {}
void StatsKeyTaken() {}
void StatsPoll() {}

}  // namespace sdl
