// The backend of a match process: the game on the real 70.086 Hz clock, its keys from the two players
// and its pictures to them, through the server's link socket.
#pragma once

#include <cstdint>

#include "platform/clock.h"
#include "platform/keyboard.h"

namespace matchhost {

// Whether a key from seat 1 or 2 counts now; a key that does not is dropped when the game looks for one.
using KeyRule = bool (*)(int seat, pc::BiosKey key);

// Whether the game is waiting for a key that seat 1 or 2 may give.
using WaitRule = bool (*)(int seat);

struct Settings {
    int linkFd = 3;
    bool fixedTime = false;  // the time of day the game reads, for matches that must repeat
    pc::TimeOfDay time = {12, 0, 0, 0};
    std::uint64_t idleMs = 30ull * 60 * 1000;  // the match ends after this long without a key
};

// Takes over the link and starts the clock; the game may run after this.
void Start(const Settings& settings, KeyRule keyRule, WaitRule waitRule);

}  // namespace matchhost
