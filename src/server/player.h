// A player on a WebSocket: its HELLO makes or joins a match, its keys go to the match, the match's messages
// go out to it one after another; and the limits a player runs into (message size, keys a second, a peer
// that does not read).
#pragma once

#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "net/protocol.h"
#include "server/match.h"
#include "server/shard.h"

namespace server {

namespace http = beast::http;
namespace websocket = beast::websocket;

class Player : public std::enable_shared_from_this<Player>, public SeatHolder {
  public:
    Player(Shard& shard, tcp::socket socket, std::string address);
    ~Player();

    // Accepts the upgrade request and waits for the HELLO; room is the room asked for, badRoom one that is none.
    void Start(http::request<http::string_body> request, std::optional<net::RoomCode> room, bool badRoom);
    // Queues a message; a picture's completion lets the match send the next one.
    void Send(Bytes message, bool picture) override;
    // Sends what is queued, then closes with the reason.
    void Close(websocket::close_code code, const Reason& why) override;
    // The player sits in the seat (1 or 2) of the match.
    void Seated(std::shared_ptr<Match> match, int seat) override;
    // The player's match is no more to it.
    void Detach() override { match_.reset(); }
    // The address the player connected from.
    const std::string& Address() const override { return address_; }

  private:
    void Read();
    // Drops the connection without a word: for a peer that would not read one.
    void Cut() {
        beast::error_code ignored;
        beast::get_lowest_layer(ws_).socket().close(ignored);
    }
    void CheckReading();
    void OnMessage();
    // Whether a key or a click may go on to the match: within the keys a second (the excess is dropped).
    bool WithinKeyRate();
    void Write();
    void Finish();

    Shard& shard_;
    websocket::stream<beast::tcp_stream> ws_;
    std::string address_;
    beast::flat_buffer buffer_;
    asio::steady_timer helloTimer_;
    asio::steady_timer writeTimer_;
    asio::steady_timer readingTimer_;
    std::optional<websocket::ping_data> pingSent_;  // the payload of the ping that awaits its pong
    std::shared_ptr<Match> match_;
    int seat_ = 0;
    bool greeted_ = false;
    bool joinOnly_ = false;
    std::optional<net::RoomCode> room_;
    struct Outgoing {
        Bytes bytes;
        bool picture;
    };
    std::deque<Outgoing> outbox_;
    bool writing_ = false;
    bool closing_ = false;
    bool closed_ = false;
    std::optional<websocket::close_reason> closeReason_;
    Clock::time_point keyWindow_{};
    unsigned keysInWindow_ = 0;
};

}  // namespace server
