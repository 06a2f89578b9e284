// The link between the server and one match process: datagrams on a Unix sequenced-packet socket.
// The server moves keys and clicks in and pictures out and never reads the pictures; the match knows no sockets
// but this one. Each side reads the other's datagrams as it would a stranger's: one that is not exactly
// as written here is dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "net/protocol.h"

namespace net {

// The largest datagram either side sends: a picture of a whole screen of noise, with room to spare.
inline constexpr std::size_t kLinkMaxDatagram = 160 * 1024;

// Server to match: news of one seat.
enum class SeatNews : std::uint8_t {
    Join = 0x10,    // the seat's player is connected: send it a whole picture
    Away = 0x11,    // the seat's player is gone: send it nothing
    Credit = 0x12,  // the seat's last picture has gone out: it may have another
    Key = 0x13,     // the seat's player typed a key
    Click = 0x14,   // the seat's player clicked on the picture
};
struct ToMatch {
    SeatNews news = SeatNews::Join;
    int seat = 1;   // 1 or 2
    Key key{};      // for SeatNews::Key
    Click click{};  // for SeatNews::Click
};

// Match to server: a message for a seat's player, or the end of the match.
enum class MatchNews : std::uint8_t {
    ForSeat,  // pass the message on to the seat's player
    Exit,     // the game ended with its exit code
    Idle,     // no key for too long: the match is ending
};
struct FromMatch {
    MatchNews news = MatchNews::ForSeat;
    int seat = 1;                           // for MatchNews::ForSeat: 1 or 2
    std::span<const std::uint8_t> message;  // for MatchNews::ForSeat: a server message, not read here
    std::uint8_t exitCode = 0;              // for MatchNews::Exit
};

// The datagram the server sends: news of the seat, with the key for SeatNews::Key.
std::vector<std::uint8_t> EncodeToMatch(SeatNews news, int seat, const Key& key = {});

// The datagram that passes the seat's click on.
std::vector<std::uint8_t> EncodeToMatch(int seat, const Click& click);

// Reads a datagram from the server; nothing when it is not one.
std::optional<ToMatch> DecodeToMatch(std::span<const std::uint8_t> datagram);

// The match's datagram that passes a message on to the seat's player.
std::vector<std::uint8_t> EncodeForSeat(int seat, std::span<const std::uint8_t> message);

// The match's datagram that says the game ended with this exit code.
std::vector<std::uint8_t> EncodeExit(std::uint8_t exitCode);

// The match's datagram that says no key came for too long and the match is ending.
std::vector<std::uint8_t> EncodeIdle();

// Reads a datagram from the match; nothing when it is not one. The message points into the datagram.
std::optional<FromMatch> DecodeFromMatch(std::span<const std::uint8_t> datagram);

}  // namespace net
