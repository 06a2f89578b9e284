// The backend of a match process: the game on the real 70.086 Hz clock, its keys from the two players
// and its pictures to them, through the server's link socket.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "platform/keyboard.h"

namespace match {

// Whether a key from seat 1 or 2 counts now; a key that does not is dropped when the game looks for one.
using KeyRule = bool (*)(int seat, pc::BiosKey key);

// Whether the game is waiting for a key that seat 1 or 2 may give.
using WaitRule = bool (*)(int seat);

// The pointer beside each seat, which turns a click at a point of the picture into that seat's keys.
struct PointerRules {
    // A click of seat 1 or 2 (a finger's tap when tap), once the game has taken the seat's keys before it: the
    // key to type at once, if any; it may start a walk instead.
    std::optional<pc::BiosKey> (*click)(int seat, int x, int y, bool tap);
    // The next key of the seat's walk, once the game has taken the one before it; none when no walk is under
    // way or it has just ended.
    std::optional<pc::BiosKey> (*step)(int seat);
    // Whether a walk of the seat's is under way.
    bool (*walking)(int seat);
};

// What a screen reader tells both players, from the game's state.
struct ReaderRules {
    // The news at this wait of the game, or nothing.
    std::string (*news)();
    // The cursor's cell and its neighbours, for a seat that typed L; nothing off the board.
    std::string (*cursor)();
};

struct Settings {
    int linkFd = 3;
    bool fixedTime = false;  // the time of day the game reads, for matches that must repeat
    pc::TimeOfDay time = {12, 0, 0, 0};
    std::uint64_t idleMs = 30ull * 60 * 1000;  // the match ends after this long without a key
    // Every key the game sees is sent to the server to be stored, and takes effect once the server says it is.
    bool logKeys = false;
    // A stored match to replay before it plays on: each line the screen's check in 8 hexadecimal digits, a space
    // and the key script's step, read from this descriptor to its end; -1 for a new match.
    int replayFd = -1;
    // Of a replayed match, each seat's last key or click in it: the game has taken them before it plays on.
    std::uint32_t taken[2] = {0, 0};
};

// Takes over the link and starts the clock; the game may run after this.
void Start(const Settings& settings, KeyRule keyRule, WaitRule waitRule, const PointerRules& pointer,
           const ReaderRules& reader);

}  // namespace match
