// The codes that let a player in: room codes and seat tokens, from the system's random source.
#pragma once

#include "net/protocol.h"

namespace server {

// A new room code, 64 random bits.
net::RoomCode NewRoom();

// A new seat token, 128 random bits.
net::SeatToken NewToken();

}  // namespace server
