// The codes that let a player in: room codes and seat tokens, from the system's random source.
#pragma once

#include <string>

#include "net/protocol.h"

namespace server {

// A new room code, 64 random bits.
net::RoomCode NewRoom();

// A new seat token, 128 random bits.
net::SeatToken NewToken();

// A ping's payload, 64 random bits as text: only a peer that has read the ping can answer it.
std::string NewPingPayload();

}  // namespace server
