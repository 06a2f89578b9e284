// The page's own module plays no recordings: its game is the person's alone.
#include "platform/web/web_internal.h"

namespace web {

bool Replaying() { return false; }

void ReplayRetrace() {}

void ReplayDelay(std::uint16_t) {}

pc::TimeOfDay ReplayTimeOfDay(pc::TimeOfDay page) { return page; }

void ReplayKeyTest() {}

bool ReplayWaitForKey() { return false; }

}  // namespace web
