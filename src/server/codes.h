// The codes that let a player in (room codes and seat tokens, from the system's random source), and the codes
// that say why the server closes a connection.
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

// Why a connection is closed: a code that a client chooses its own words by, and the English words that the
// log, the metrics and a client without words of its own show.
struct Reason {
    const char* code = "";
    const char* words = "";
};

// Every reason the server closes with (docs/protocol.md lists them).
namespace reason {
inline constexpr Reason kNoSuchRoom{"no_such_room", "no such room"};
inline constexpr Reason kRoomFull{"room_full", "room is full"};
inline constexpr Reason kSeatKept{"seat_kept", "the seat is kept for its player"};
inline constexpr Reason kBadToken{"bad_token", "bad seat token"};
inline constexpr Reason kSeatGivenUp{"seat_given_up", "that seat was given up"};
inline constexpr Reason kJoinedElsewhere{"joined_elsewhere", "joined from elsewhere"};
inline constexpr Reason kTooLarge{"too_large", "message too large"};
inline constexpr Reason kBadMessage{"bad_message", "bad message"};
inline constexpr Reason kBadVersion{"bad_version", "protocol version not supported"};
inline constexpr Reason kHandshakeTimeout{"handshake_timeout", "handshake timed out"};
inline constexpr Reason kNotReading{"not_reading", "not reading"};
inline constexpr Reason kTooManyMatches{"too_many_matches", "too many matches"};
inline constexpr Reason kTooManyNewMatches{"too_many_new_matches", "too many new matches from this address"};
inline constexpr Reason kBusy{"busy", "server is busy, try again later"};
inline constexpr Reason kCannotStart{"cannot_start", "cannot start a match"};
inline constexpr Reason kShuttingDown{"shutting_down", "server is shutting down"};
inline constexpr Reason kMatchOver{"match_over", "match over"};
inline constexpr Reason kMatchIdle{"match_idle", "no key for too long"};
inline constexpr Reason kMatchFailed{"match_failed", "the match process stopped"};
inline constexpr Reason kLeft{"left", "left"};
inline constexpr Reason kResuming{"resuming", "the match is being resumed"};
inline constexpr Reason kRestarting{"restarting", "server is restarting"};
inline constexpr Reason kOtherServer{"other_server", "the match is played on another server"};
inline constexpr Reason kReplayMismatch{"replay_mismatch", "the stored match does not replay on this version"};
inline constexpr Reason kNotStored{"not_stored", "the match cannot be stored"};
}  // namespace reason

// The close frame's reason: the code, a colon and a space, then the words.
std::string CloseText(const Reason& why);

}  // namespace server
