// The link between the server and one match process: datagrams on a Unix sequenced-packet socket.
// The server moves keys in and pictures out and never reads the pictures; the match knows no sockets
// but this one.
#pragma once

#include <cstddef>
#include <cstdint>

namespace net {

// Server to match: the first byte, then the seat (1 or 2).
inline constexpr std::uint8_t kLinkJoin = 0x10;    // the seat's player is connected: send it a whole picture
inline constexpr std::uint8_t kLinkAway = 0x11;    // the seat's player is gone: send it nothing
inline constexpr std::uint8_t kLinkCredit = 0x12;  // the seat's last picture has gone out: it may have another
inline constexpr std::uint8_t kLinkKey = 0x13;     // then sequence (u32), character, scan

// Match to server: the seat a client message is for (1 or 2) and the message; or 0 and one of these.
inline constexpr std::uint8_t kLinkForServer = 0x00;
inline constexpr std::uint8_t kLinkExit = 0x01;  // then the game's exit code
inline constexpr std::uint8_t kLinkIdle = 0x02;  // no key for too long: the match is ending

// The largest datagram either side sends: a picture of a whole screen of noise, with room to spare.
inline constexpr std::size_t kLinkMaxDatagram = 160 * 1024;

}  // namespace net
