// Where an online match is: the server's host and port and, for a match to join, its room code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "net/protocol.h"

namespace net {

struct MatchAddress {
    std::string host;
    std::uint16_t port = 80;
    std::optional<RoomCode> room;  // none: make a new match
};

// Reads ws://HOST:PORT/ (make a match), ws://HOST:PORT/ws/ROOM or the link http://HOST:PORT/?room=ROOM
// (join one). On anything else returns false and says why in error.
bool ParseMatchAddress(std::string_view url, MatchAddress& address, std::string& error);

// The WebSocket path of the address: /ws or /ws/ROOM.
std::string WebSocketPath(const MatchAddress& address);

// The link the other player opens: http://HOST:PORT/?room=ROOM.
std::string RoomLink(const std::string& host, std::uint16_t port, const RoomCode& room);

}  // namespace net
