// One side of an online match played from a key script, for the headless runner and the tests.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "formats/key_script.h"
#include "net/match_address.h"

namespace net {

// Plays the steps as one player: an untimed step is typed once the game waits for this player's key and
// has taken every key before it (and the walk of a click has ended); a timed step after its wait of real
// time. A click goes to the match, whose pointer walks it on the game's state. A picture is written into
// shotDir (unless empty) before each step and at the end. Making a match writes "room: LINK" on stderr.
// The text screen the game ends on goes to stdout. A dropped connection is made again for up to keepSeat,
// the script waiting meanwhile as it waits for the other player. Returns the exit code: 0 at the end of the
// script, the game's own when it ends first, 1 when the connection fails or the seat is lost.
int PlayScript(const MatchAddress& address, const std::vector<formats::ScriptStep>& steps, const std::string& shotDir,
               std::chrono::milliseconds keepSeat);

}  // namespace net
