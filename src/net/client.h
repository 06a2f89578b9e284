// A player's end of an online match: connects, sends keys, keeps the copy of the screen up to date, and once
// asked to keep its seat, comes back to it by itself when the connection drops.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/match_address.h"
#include "net/protocol.h"
#include "net/screen_copy.h"

namespace net {

// How long a client whose connection dropped tries to get back to its seat, as long as the server keeps it.
inline constexpr std::chrono::seconds kKeepSeatFor{300};

class Client {
  public:
    Client();
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Connects and says HELLO with the token (all zero the first time); false with the reason in error.
    bool Connect(const MatchAddress& address, const SeatToken& token, std::chrono::milliseconds timeout,
                 std::string& error);

    // From now on a connection that drops is made again with the seat's token, after waits that grow from a
    // fifth of a second to four seconds, for up to within; the keys typed meanwhile are sent once it is back.
    // The client gives up when the match has ended, when the server refuses the seat, or when within has
    // passed since the drop.
    void KeepSeat(std::chrono::milliseconds within);

    // Sends one key; returns its sequence number. Kept until the game has taken it, and sent again on a new
    // connection unless the server says it had it.
    std::uint32_t SendKey(std::uint8_t character, std::uint8_t scan);

    // Sends a click at a point of the 320 x 200 picture; returns its sequence number.
    std::uint32_t SendClick(int x, int y);

    // Gives the seat up and closes.
    void Leave();

    // Handles what arrives for up to timeout (returning sooner once something has), and makes the connection
    // again when it is due; false once the client is over, with the reason in Ended().
    bool Poll(std::chrono::milliseconds timeout);

    // What the server has said so far.
    bool Welcomed() const { return welcome_.has_value(); }
    const Welcome& WelcomeMessage() const { return *welcome_; }
    const ScreenCopy& Screen() const { return screen_; }
    bool Graphics() const { return !text_.has_value(); }
    const Text& TextScreen() const { return *text_; }
    // The game waits for this player's key (never while the connection is down).
    bool WaitingForMe() const { return (flags_ & kPictureWaitingForYou) != 0; }
    // The last of this client's keys the game has taken, and the last one sent.
    std::uint32_t Acknowledged() const { return acknowledged_; }
    std::uint32_t LastSent() const { return sequence_; }
    const Seats& SeatStates() const { return seats_; }
    const std::optional<End>& EndMessage() const { return end_; }
    // The connection's socket, for a caller that waits on many clients at once (readable: call Poll); it
    // changes when the connection is made again, and is -1 while there is none.
    int Descriptor() const;
    // Pictures applied so far.
    std::uint64_t Pictures() const { return pictures_; }
    // Why the client is over: the server's close reason, or what failed; empty while it is open.
    const std::string& Ended() const { return ended_; }
    bool Open() const { return ended_.empty(); }
    // The connection dropped and is being made again; why it dropped.
    bool Reconnecting() const { return dropped_.has_value(); }
    const std::string& DroppedBecause() const { return lastDrop_; }
    // Times the client was given its seat back, and how long the last return took from the drop.
    std::uint64_t Returns() const { return returns_; }
    std::chrono::steady_clock::duration LastReturnTook() const { return lastReturnTook_; }
    // The client ended without the match's end: the seat is lost (refused, or not back in time).
    bool SeatLost() const { return !ended_.empty() && !end_ && !left_; }

  private:
    struct Impl;
    struct Connection;
    // A key or click of this client, until the game has taken it.
    struct Unsent {
        std::uint32_t sequence;
        std::vector<std::uint8_t> message;
    };

    void Attempt();
    void Handshake(const std::shared_ptr<Connection>& connection, const std::string& where);
    void OnWelcome(const Welcome& welcome);
    void OnMessage(const std::uint8_t* data, std::size_t size);
    void OnDrop(std::shared_ptr<Connection> connection, const std::string& why, bool final);
    void Retry();
    void Flush();
    void ReadNext(const std::shared_ptr<Connection>& connection);
    std::uint32_t Queue(std::vector<std::uint8_t> message);

    std::unique_ptr<Impl> impl_;
    std::optional<Welcome> welcome_;
    ScreenCopy screen_{};
    bool screenStale_ = false;  // a new connection's first picture starts from zeros
    std::optional<Text> text_;
    std::uint8_t flags_ = 0;
    std::uint32_t acknowledged_ = 0;
    std::uint32_t sequence_ = 0;
    std::uint32_t written_ = 0;  // the last key or click written on this connection, or had by the server
    std::deque<Unsent> unsent_;
    Seats seats_;
    std::optional<End> end_;
    std::uint64_t pictures_ = 0;
    std::string ended_;
    bool news_ = false;
    bool left_ = false;
    std::chrono::milliseconds keepSeat_{0};
    std::optional<std::chrono::steady_clock::time_point> dropped_;
    std::string lastDrop_;
    int tries_ = 0;
    std::uint64_t returns_ = 0;
    std::chrono::steady_clock::duration lastReturnTook_{};
};

// Connects a player of program (its name in the error line) to the match, keeping its seat for kKeepSeatFor
// unless keepSeat says otherwise: on failure writes the reason on stderr and returns false; a new match's link
// goes to stderr as "room: LINK".
bool JoinOrMake(Client& client, const MatchAddress& address, const char* program,
                std::chrono::milliseconds keepSeat = kKeepSeatFor);

}  // namespace net
