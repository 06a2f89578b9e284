// One side of an online match played at the backend's own screen and keyboard (the window).
#pragma once

#include <chrono>
#include <string>

#include "net/match_address.h"

namespace net {

// Shows the match's pictures through the backend's video memory and DAC and sends the keys typed at its
// keyboard and the clicks made on the picture; the text screen the game ends on goes to the backend's console. caption
// is given the window's title (the room, and whether the other player is away) whenever it changes. Making a match
// writes "room: LINK" on stderr. A dropped connection is made again for up to keepSeat, the title saying so.
// Returns the exit code: the game's own when the match ends with it, 1 otherwise (the seat lost, with the reason).
int PlayAtThisScreen(const MatchAddress& address, void (*caption)(const std::string& title),
                     std::chrono::milliseconds keepSeat);

// The title's words in English rather than Finnish (the room, the other player waited for, away or gone).
void SetTitleLanguage(bool english);

}  // namespace net
