// The messages of an online match, as bytes on the wire and back (docs/protocol.md).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace net {

inline constexpr std::uint8_t kProtocolVersion = 1;

// Room codes are 16 hexadecimal digits (64 bits), seat tokens 16 bytes (128 bits).
inline constexpr std::size_t kRoomLength = 16;
inline constexpr std::size_t kTokenLength = 16;
using RoomCode = std::array<char, kRoomLength>;
using SeatToken = std::array<std::uint8_t, kTokenLength>;

// Message types.
inline constexpr std::uint8_t kHello = 0x01;
inline constexpr std::uint8_t kKey = 0x02;
inline constexpr std::uint8_t kLeave = 0x03;
inline constexpr std::uint8_t kClick = 0x04;
inline constexpr std::uint8_t kWelcome = 0x81;
inline constexpr std::uint8_t kPicture = 0x82;
inline constexpr std::uint8_t kText = 0x83;
inline constexpr std::uint8_t kSeats = 0x84;
inline constexpr std::uint8_t kEnd = 0x85;
inline constexpr std::uint8_t kSay = 0x86;

// Picture flags.
inline constexpr std::uint8_t kPictureDeflated = 0x01;
inline constexpr std::uint8_t kPictureWaitingForYou = 0x02;

// The state of a seat as SEATS reports it.
enum class SeatState : std::uint8_t { Empty = 0, Here = 1, Away = 2, Left = 3 };

// Why a match ended, as END reports it.
enum class EndReason : std::uint8_t { GameOver = 0, Failed = 1, Shutdown = 2, Idle = 3, BothLeft = 4 };

struct Hello {
    std::uint8_t version = kProtocolVersion;
    SeatToken token{};
};
struct Key {
    std::uint32_t sequence = 0;
    std::uint8_t character = 0;
    std::uint8_t scan = 0;
};
struct Leave {};
// A click at a point of the 320 x 200 picture, or a finger's tap there; it shares the keys' sequence numbers.
struct Click {
    std::uint32_t sequence = 0;
    std::uint16_t x = 0, y = 0;
    bool tap = false;
};
using ClientMessage = std::variant<Hello, Key, Leave, Click>;

struct Welcome {
    std::uint8_t version = kProtocolVersion;
    std::uint8_t seat = 0;
    RoomCode room{};
    SeatToken token{};
    std::uint32_t lastKey = 0;  // the seat's last key or click the server has had: a client numbers on from it
};
struct Picture {
    std::uint8_t flags = 0;
    std::uint32_t acknowledged = 0;
    std::vector<std::uint8_t> changes;  // spans, deflated when the flag says so
};
// One line of the text screen: (colour, character) pairs.
struct TextCell {
    std::uint8_t colour, character;
};
struct Text {
    std::vector<std::vector<TextCell>> lines;
};
struct Seats {
    SeatState seat[2] = {SeatState::Empty, SeatState::Empty};
};
struct End {
    EndReason reason = EndReason::GameOver;
    std::uint8_t exitCode = 0;
};
// What a screen reader says of the game, in UTF-8.
struct Say {
    std::string text;
};
using ServerMessage = std::variant<Welcome, Picture, Text, Seats, End, Say>;

// A message as bytes.
std::vector<std::uint8_t> Encode(const ClientMessage& message);
std::vector<std::uint8_t> Encode(const ServerMessage& message);

// Reads a message; on bytes that are not one, returns nothing and says why in error (one line).
std::optional<ClientMessage> DecodeClient(std::span<const std::uint8_t> bytes, std::string& error);
std::optional<ServerMessage> DecodeServer(std::span<const std::uint8_t> bytes, std::string& error);

// The words of a close frame's reason, without the code that a server puts before them ("room_full: ").
std::string_view CloseWords(std::string_view reason);

// Room codes as text: 16 lowercase hexadecimal digits.
bool ParseRoom(std::string_view text, RoomCode& room);
std::string RoomText(const RoomCode& room);

}  // namespace net
