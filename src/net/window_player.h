// One side of an online match played at the backend's own screen and keyboard (the window).
#pragma once

#include <chrono>
#include <string>

#include "net/match_address.h"

namespace net {

// What the window does with what it learns of the match.
struct WindowHooks {
    void (*caption)(const std::string& title);  // the window's title: the room, and news of the other player
    void (*status)(const std::string& line);    // the line beside the picture: the seat too; empty at the end
    void (*linkMade)(const std::string& link);  // the link of the match this window made, to send
};

// Shows the match's pictures through the backend's video memory and DAC and sends the keys typed at its
// keyboard and the clicks made on the picture; the text screen the game ends on goes to the backend's console.
// The hooks are given the title and the status line whenever they change, and the link of a match it makes
// (which also goes to stderr as "room: LINK"). A dropped connection is made again for up to keepSeat, the title
// and the status saying so. Returns the exit code: the game's own when the match ends with it, 1 otherwise (the
// seat lost, with the reason).
int PlayAtThisScreen(const MatchAddress& address, const WindowHooks& hooks, std::chrono::milliseconds keepSeat);

// The title's and the status strip's words in English rather than Finnish (the room, the mark played, the other
// player waited for, playing, away or gone, the connection being made again).
void SetTitleLanguage(bool english);

}  // namespace net
