// The link between the server and one match process: datagrams on a Unix sequenced-packet socket.
// The server moves keys and clicks in and pictures out and never reads the pictures; the match knows no sockets
// but this one. Each side reads the other's datagrams as it would a stranger's: one that is not exactly
// as written here is dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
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
    Stored = 0x15,  // the key logged with this number is committed: it may take effect
};
struct ToMatch {
    SeatNews news = SeatNews::Join;
    int seat = 1;              // 1 or 2
    Key key{};                 // for SeatNews::Key
    Click click{};             // for SeatNews::Click
    std::uint32_t stored = 0;  // for SeatNews::Stored
};

// Match to server: a message for a seat's player, or the end of the match.
enum class MatchNews : std::uint8_t {
    ForSeat,   // pass the message on to the seat's player
    Exit,      // the game ended with its exit code
    Idle,      // no key for too long: the match is ending
    Logged,    // the game saw a key: store it, then answer SeatNews::Stored
    Diverged,  // the stored keys do not replay to the stored screens: the match cannot go on
};

// A key as the match logs it, once the game has seen it: where in the game it came (a key script's step on the
// recording's clock) and what the screen was there, so that a replay can tell it reached the same place.
struct LoggedKey {
    std::uint32_t index = 0;     // 1, 2, ... in the match
    int seat = 1;                // whose it was
    std::uint32_t sequence = 0;  // the client's number for it
    std::uint32_t check = 0;     // the screen's CRC-32 where the game saw it
    std::string_view step;       // points into the datagram
};
struct FromMatch {
    MatchNews news = MatchNews::ForSeat;
    int seat = 1;                           // for MatchNews::ForSeat: 1 or 2
    std::span<const std::uint8_t> message;  // for MatchNews::ForSeat: a server message, not read here
    std::uint8_t exitCode = 0;              // for MatchNews::Exit
    LoggedKey logged;                       // for MatchNews::Logged
};

// The datagram the server sends: news of the seat, with the key for SeatNews::Key.
std::vector<std::uint8_t> EncodeToMatch(SeatNews news, int seat, const Key& key = {});

// The datagram that passes the seat's click on.
std::vector<std::uint8_t> EncodeToMatch(int seat, const Click& click);

// The datagram that says the key logged with this number is committed.
std::vector<std::uint8_t> EncodeStored(std::uint32_t index);

// Reads a datagram from the server; nothing when it is not one.
std::optional<ToMatch> DecodeToMatch(std::span<const std::uint8_t> datagram);

// The match's datagram that passes a message on to the seat's player.
std::vector<std::uint8_t> EncodeForSeat(int seat, std::span<const std::uint8_t> message);

// The match's datagram that says the game ended with this exit code.
std::vector<std::uint8_t> EncodeExit(std::uint8_t exitCode);

// The match's datagram that says no key came for too long and the match is ending.
std::vector<std::uint8_t> EncodeIdle();

// The match's datagram that asks for a key to be stored.
std::vector<std::uint8_t> EncodeLogged(const LoggedKey& key);

// The match's datagram that says its replay did not reach the stored screens.
std::vector<std::uint8_t> EncodeDiverged();

// Reads a datagram from the match; nothing when it is not one. The message points into the datagram.
std::optional<FromMatch> DecodeFromMatch(std::span<const std::uint8_t> datagram);

}  // namespace net
