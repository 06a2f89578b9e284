// A player's end of an online match: connects, sends keys, keeps the copy of the screen up to date.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "net/match_address.h"
#include "net/protocol.h"
#include "net/screen_copy.h"

namespace net {

class Client {
  public:
    Client();
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Connects and says HELLO with the token (all zero the first time); false with the reason in error.
    bool Connect(const MatchAddress& address, const SeatToken& token, std::chrono::milliseconds timeout,
                 std::string& error);

    // Sends one key; returns its sequence number.
    std::uint32_t SendKey(std::uint8_t character, std::uint8_t scan);

    // Sends a click at a point of the 320 x 200 picture; returns its sequence number.
    std::uint32_t SendClick(int x, int y);

    // Gives the seat up and closes.
    void Leave();

    // Handles what arrives for up to timeout (returning sooner once something has); false once the
    // connection is over, with the reason in Ended().
    bool Poll(std::chrono::milliseconds timeout);

    // What the server has said so far.
    bool Welcomed() const { return welcome_.has_value(); }
    const Welcome& WelcomeMessage() const { return *welcome_; }
    const ScreenCopy& Screen() const { return screen_; }
    bool Graphics() const { return !text_.has_value(); }
    const Text& TextScreen() const { return *text_; }
    bool WaitingForMe() const { return (flags_ & kPictureWaitingForYou) != 0; }
    // The last of this client's keys the game has taken, and the last one sent.
    std::uint32_t Acknowledged() const { return acknowledged_; }
    std::uint32_t LastSent() const { return sequence_; }
    const Seats& SeatStates() const { return seats_; }
    const std::optional<End>& EndMessage() const { return end_; }
    // The connection's socket, for a caller that waits on many clients at once (readable: call Poll).
    int Descriptor() const;
    // Pictures applied so far.
    std::uint64_t Pictures() const { return pictures_; }
    // Why the connection is over: the server's close reason, or what failed; empty while it is open.
    const std::string& Ended() const { return ended_; }
    bool Open() const { return ended_.empty(); }

  private:
    struct Impl;
    void OnMessage(const std::uint8_t* data, std::size_t size);
    void Flush();
    void ReadNext();

    std::unique_ptr<Impl> impl_;
    std::optional<Welcome> welcome_;
    ScreenCopy screen_{};
    std::optional<Text> text_;
    std::uint8_t flags_ = 0;
    std::uint32_t acknowledged_ = 0;
    std::uint32_t sequence_ = 0;
    Seats seats_;
    std::optional<End> end_;
    std::uint64_t pictures_ = 0;
    std::string ended_;
    bool news_ = false;
};

// Connects a player of program (its name in the error line) to the match: on failure writes the reason on
// stderr and returns false; a new match's link goes to stderr as "room: LINK".
bool JoinOrMake(Client& client, const MatchAddress& address, const char* program);

}  // namespace net
