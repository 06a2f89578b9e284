// The server: HTTP requests for the page's files, WebSocket players, and one match process per room,
// reached through a sequenced-packet socket. The work is split over threads, each with an Asio loop of its
// own; a match and its two players always live on one of them, so nothing of a match is ever touched by two
// threads and only the few tables that span the matches (rooms, addresses) are behind a lock.
#include "server/server.h"

#include <signal.h>
#include <spawn.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <utility>  // before Asio, whose coroutine header needs std::exchange

#include <algorithm>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "net/match_link.h"
#include "net/protocol.h"
#include "server/static_files.h"

extern char** environ;

namespace server {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

class Match;
class Player;

void Log(const char* format, auto... args) {
    flockfile(stderr);  // one line at a time from every thread
    std::fprintf(stderr, "viivaruutu-server: ");
    std::fprintf(stderr, format, args...);
    std::fputc('\n', stderr);
    funlockfile(stderr);
}

// Random bytes from the system's source; the server cannot hand out guessable codes, so it stops instead.
void RandomBytes(std::uint8_t* out, std::size_t n) {
    while (n > 0) {
        const ssize_t got = getrandom(out, n, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            Log("no random source: %s", std::strerror(errno));
            std::exit(1);
        }
        out += got;
        n -= static_cast<std::size_t>(got);
    }
}

net::RoomCode NewRoom() {
    std::uint8_t bits[net::kRoomLength / 2];
    RandomBytes(bits, sizeof bits);
    net::RoomCode room;
    for (std::size_t i = 0; i < sizeof bits; ++i) {
        room[2 * i] = "0123456789abcdef"[bits[i] >> 4];
        room[2 * i + 1] = "0123456789abcdef"[bits[i] & 15];
    }
    return room;
}

// The first digits of a room code name the match in the log; the whole code is the way in.
std::string Short(const net::RoomCode& room) { return std::string(room.data(), 8); }

// One thread's loop and the matches that live on it.
struct Shard {
    asio::io_context io{1};
    std::map<std::string, std::shared_ptr<Match>> matches;
};

struct Server {
    asio::io_context io{1};  // the listening socket and the signals
    Options options;
    tcp::acceptor acceptor{io};
    asio::signal_set signals{io, SIGTERM, SIGINT, SIGCHLD};
    std::vector<std::unique_ptr<Shard>> shards;
    std::size_t nextShard = 0;

    // What spans the threads, under the lock.
    std::mutex lock;
    std::map<std::string, Shard*> rooms;          // where each match lives
    std::map<std::string, unsigned> connections;  // open connections by address
    std::map<std::string, std::deque<Clock::time_point>> newMatches;
    std::uint64_t refused = 0;
    bool stopping = false;

    // Admits a new match of the address at the shard, or says why not.
    bool AddMatch(const std::string& address, const std::string& room, Shard& shard, std::string& why);
    void RemoveMatch(const std::string& room);
    // The shard a room's match lives on, if it is still there.
    Shard* FindRoom(const std::string& room);
    void Disconnected(const std::string& address);
    void Stop();
    void OnSignal(int signal);
    void Accept();
};

Server* theServer = nullptr;

class Player : public std::enable_shared_from_this<Player> {
  public:
    Player(Shard& shard, tcp::socket socket, std::string address)
        : shard_(shard),
          ws_(std::move(socket)),
          address_(std::move(address)),
          helloTimer_(shard.io),
          writeTimer_(shard.io),
          readingTimer_(shard.io) {}

    ~Player() {
        if (theServer != nullptr) theServer->Disconnected(address_);  // null: the server is being taken down
    }

    void Start(http::request<http::string_body> request, std::optional<net::RoomCode> room, bool badRoom);
    // Queues a message; a picture's completion lets the match send the next one.
    void Send(Bytes message, bool picture);
    // Sends what is queued, then closes with the reason.
    void Close(websocket::close_code code, const std::string& reason);
    void Detach() { match_.reset(); }
    const std::string& Address() const { return address_; }

  private:
    void Read();
    // Drops the connection without a word: for a peer that would not read one.
    void Cut() {
        beast::error_code ignored;
        beast::get_lowest_layer(ws_).socket().close(ignored);
    }
    void CheckReading();
    void OnMessage();
    void Write();
    void Finish();

    Shard& shard_;
    websocket::stream<beast::tcp_stream> ws_;
    std::string address_;
    beast::flat_buffer buffer_;
    asio::steady_timer helloTimer_;
    asio::steady_timer writeTimer_;
    asio::steady_timer readingTimer_;
    bool pongAwaited_ = false;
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
    friend class Match;
};

class Match : public std::enable_shared_from_this<Match> {
  public:
    Match(net::RoomCode room, Shard& shard) : room_(room), shard_(shard), link_(shard.io) {}

    bool Spawn(std::string& why);
    // Seats the player: a new match's maker, or a joiner by token or by the free seat.
    bool Seat(const std::shared_ptr<Player>& player, const net::SeatToken& token, bool maker, std::string& why);
    void Key(int seat, const net::Key& key);
    void Credit(int seat) { ToMatch(net::EncodeToMatch(net::SeatNews::Credit, seat)); }
    void Gone(int seat, const Player* player, bool left);
    void End(net::EndReason reason, std::uint8_t code, const char* why);
    const net::RoomCode& Room() const { return room_; }

  private:
    struct SeatInfo {
        net::SeatToken token{};
        std::weak_ptr<Player> player;
        net::SeatState state = net::SeatState::Empty;
        std::unique_ptr<asio::steady_timer> awayTimer;
    };

    void ToMatch(const Bytes& datagram);
    void ReadLink();
    void OnDatagram(std::span<const std::uint8_t> datagram);
    void TellSeats();
    void TakeSeat(int index, const std::shared_ptr<Player>& player);

    net::RoomCode room_;
    Shard& shard_;
    asio::posix::stream_descriptor link_;
    pid_t pid_ = -1;
    SeatInfo seats_[2];
    bool ended_ = false;
};

// ---- the match process ----

bool Match::Spawn(std::string& why) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
        why = "cannot start a match";
        return false;
    }
    int size = 1 << 20;
    (void)setsockopt(pair[0], SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pair[1], 3);
    posix_spawn_file_actions_addclosefrom_np(&actions, 4);
    std::vector<std::string> args = {theServer->options.matchProgram, "--fd", "3", "--idle-ms",
                                     std::to_string(theServer->options.limits.matchIdleTime.count() * 1000)};
    if (!theServer->options.fixedTime.empty()) {
        args.push_back("--time");
        args.push_back(theServer->options.fixedTime);
    }
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int result = posix_spawn(&pid_, args[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pair[1]);
    if (result != 0) {
        ::close(pair[0]);
        Log("cannot start %s: %s", args[0].c_str(), std::strerror(result));
        why = "cannot start a match";
        return false;
    }
    link_.assign(pair[0]);
    link_.non_blocking(true);
    ReadLink();
    return true;
}

void Match::ToMatch(const Bytes& datagram) {
    if (ended_) return;
    // A match that cannot take a datagram now is far behind; the key is lost rather than the server
    // waiting for it.
    (void)::send(link_.native_handle(), datagram.data(), datagram.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
}

void Match::ReadLink() {
    link_.async_wait(asio::posix::stream_descriptor::wait_read, [self = shared_from_this()](beast::error_code ec) {
        if (ec || self->ended_) return;
        thread_local std::vector<std::uint8_t> buffer(net::kLinkMaxDatagram);
        for (;;) {
            const ssize_t n = ::recv(self->link_.native_handle(), buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (n > 0) {
                self->OnDatagram({buffer.data(), static_cast<std::size_t>(n)});
                if (self->ended_) return;
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            if (n < 0 && errno == EINTR) continue;
            self->End(net::EndReason::Failed, 1, "the match process stopped");
            return;
        }
        self->ReadLink();
    });
}

void Match::OnDatagram(std::span<const std::uint8_t> datagram) {
    const auto news = net::DecodeFromMatch(datagram);
    if (!news) return;
    switch (news->news) {
        case net::MatchNews::ForSeat:
            if (auto player = seats_[news->seat - 1].player.lock()) {
                player->Send(Bytes(news->message.begin(), news->message.end()), news->message[0] == net::kPicture);
            }
            break;
        case net::MatchNews::Exit:
            End(net::EndReason::GameOver, news->exitCode, "game over");
            break;
        case net::MatchNews::Idle:
            End(net::EndReason::Idle, 0, "no key for too long");
            break;
    }
}

void Match::End(net::EndReason reason, std::uint8_t code, const char* why) {
    if (ended_) return;
    ended_ = true;
    const bool gameOver = reason == net::EndReason::GameOver;
    Log("match %s ended: %s (exit %d)", Short(room_).c_str(), why, code);
    for (SeatInfo& seat : seats_) {
        seat.awayTimer.reset();
        if (auto player = seat.player.lock()) {
            player->Send(net::Encode(net::ServerMessage{net::End{reason, code}}), false);
            player->Close(gameOver ? websocket::close_code::normal : websocket::close_code::going_away,
                          gameOver ? "match over" : why);
            player->Detach();
        }
    }
    if (pid_ > 0) ::kill(pid_, SIGTERM);  // reaped when SIGCHLD comes
    beast::error_code ignored;
    link_.close(ignored);
    const std::string room = net::RoomText(room_);
    theServer->RemoveMatch(room);
    shard_.matches.erase(room);  // last, since it may hold the last reference to this match
}

// ---- seats ----

void Match::TakeSeat(int index, const std::shared_ptr<Player>& player) {
    SeatInfo& seat = seats_[index];
    if (auto old = seat.player.lock(); old && old != player) {
        old->Detach();
        old->Close(websocket::close_code::policy_error, "joined from elsewhere");
    }
    const bool back = seat.state == net::SeatState::Away;
    seat.player = player;
    seat.state = net::SeatState::Here;
    seat.awayTimer.reset();
    player->match_ = shared_from_this();
    player->seat_ = index + 1;
    net::Welcome welcome;
    welcome.seat = static_cast<std::uint8_t>(index + 1);
    welcome.room = room_;
    welcome.token = seat.token;
    player->Send(net::Encode(net::ServerMessage{welcome}), false);
    ToMatch(net::EncodeToMatch(net::SeatNews::Join, index + 1));
    Log("match %s: seat %d %s from %s", Short(room_).c_str(), index + 1, back ? "back" : "joined",
        player->Address().c_str());
    TellSeats();
}

bool Match::Seat(const std::shared_ptr<Player>& player, const net::SeatToken& token, bool maker, std::string& why) {
    if (maker) {
        RandomBytes(seats_[0].token.data(), net::kTokenLength);
        TakeSeat(0, player);
        return true;
    }
    const bool none = token == net::SeatToken{};
    if (!none) {
        for (int i = 0; i < 2; ++i) {
            if (seats_[i].state != net::SeatState::Empty && seats_[i].token == token) {
                if (seats_[i].state == net::SeatState::Left) {
                    why = "that seat was given up";
                    return false;
                }
                TakeSeat(i, player);
                return true;
            }
        }
        why = "bad seat token";
        return false;
    }
    if (seats_[1].state == net::SeatState::Empty) {
        RandomBytes(seats_[1].token.data(), net::kTokenLength);
        TakeSeat(1, player);
        return true;
    }
    // The link is the way in: without a token, a player coming back takes the one seat that is away.
    int away = -1, count = 0;
    for (int i = 0; i < 2; ++i) {
        if (seats_[i].state == net::SeatState::Away) {
            away = i;
            ++count;
        }
    }
    if (count == 1) {
        TakeSeat(away, player);
        return true;
    }
    why = "room is full";
    return false;
}

void Match::Key(int seat, const net::Key& key) { ToMatch(net::EncodeToMatch(net::SeatNews::Key, seat, key)); }

void Match::Gone(int seat, const Player* player, bool left) {
    if (ended_ || seat < 1) return;
    SeatInfo& info = seats_[seat - 1];
    if (auto current = info.player.lock(); current && current.get() != player) return;  // replaced already
    info.player.reset();
    ToMatch(net::EncodeToMatch(net::SeatNews::Away, seat));
    if (left) {
        info.state = net::SeatState::Left;
        Log("match %s: seat %d left", Short(room_).c_str(), seat);
    } else {
        info.state = net::SeatState::Away;
        Log("match %s: seat %d away", Short(room_).c_str(), seat);
        info.awayTimer = std::make_unique<asio::steady_timer>(shard_.io, theServer->options.limits.rejoinTime);
        info.awayTimer->async_wait([self = shared_from_this(), seat](beast::error_code ec) {
            if (ec || self->ended_ || self->seats_[seat - 1].state != net::SeatState::Away) return;
            self->Gone(seat, nullptr, true);
        });
    }
    const auto done = [](const SeatInfo& s) {
        return s.state == net::SeatState::Left || s.state == net::SeatState::Empty;
    };
    if (done(seats_[0]) && done(seats_[1])) {
        End(net::EndReason::BothLeft, 0, "both players left");
        return;
    }
    TellSeats();
}

void Match::TellSeats() {
    net::Seats seats;
    for (int i = 0; i < 2; ++i) seats.seat[i] = seats_[i].state;
    const Bytes message = net::Encode(net::ServerMessage{seats});
    for (SeatInfo& seat : seats_) {
        if (auto player = seat.player.lock()) player->Send(message, false);
    }
}

// ---- players ----

void Player::Start(http::request<http::string_body> request, std::optional<net::RoomCode> room, bool badRoom) {
    const Limits& limits = theServer->options.limits;
    room_ = room;
    joinOnly_ = room.has_value() || badRoom;
    websocket::stream_base::timeout timeout{};
    timeout.handshake_timeout = limits.handshakeTimeout;
    timeout.idle_timeout = limits.idleTimeout;
    timeout.keep_alive_pings = true;
    ws_.set_option(timeout);
    // Beast would refuse a longer message with a bare close code; read a little more and say why.
    ws_.read_message_max(std::max<std::size_t>(limits.maxMessage, 1) * 4 + 64);
    ws_.binary(true);
    ws_.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& response) { response.set(http::field::server, "viivaruutu-server"); }));
    helloTimer_.expires_after(limits.handshakeTimeout);
    helloTimer_.async_wait([weak = weak_from_this()](beast::error_code ec) {
        auto self = weak.lock();
        if (!ec && self && !self->greeted_) self->Close(websocket::close_code::policy_error, "handshake timed out");
    });
    ws_.async_accept(request, [self = shared_from_this(), badRoom](beast::error_code ec) {
        if (ec) {
            self->helloTimer_.cancel();
            return;
        }
        if (badRoom) {
            self->Close(websocket::close_code::policy_error, "no such room");
            return;
        }
        self->ws_.control_callback(
            [weak = std::weak_ptr<Player>(self)](websocket::frame_type kind, beast::string_view) {
                if (auto player = weak.lock(); player && kind == websocket::frame_type::pong)
                    player->pongAwaited_ = false;
            });
        self->CheckReading();
        self->Read();
    });
}

// A player that types but reads nothing is never idle, and its pictures pile up in the kernel's buffers
// unseen: so every so often it is pinged, and the pong, which comes only once it has read all that was sent
// before, must be back by the next time.
void Player::CheckReading() {
    readingTimer_.expires_after(
        std::max<std::chrono::seconds>(theServer->options.limits.idleTimeout / 2, std::chrono::seconds(1)));
    readingTimer_.async_wait([weak = weak_from_this()](beast::error_code ec) {
        auto self = weak.lock();
        if (ec || !self || self->closing_) return;
        if (self->pongAwaited_) {
            self->Cut();
            return;
        }
        self->pongAwaited_ = true;
        self->ws_.async_ping({}, [](beast::error_code) {});
        self->CheckReading();
    });
}

void Player::Read() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
        if (ec) {
            if (ec == websocket::error::message_too_big) {
                self->Close(websocket::close_code::too_big, "message too large");
            }
            self->Finish();
            return;
        }
        self->OnMessage();
        if (!self->closing_) self->Read();
    });
}

void Player::OnMessage() {
    const auto data = buffer_.data();
    const std::span<const std::uint8_t> bytes(static_cast<const std::uint8_t*>(data.data()), data.size());
    if (bytes.size() > theServer->options.limits.maxMessage) {
        buffer_.consume(buffer_.size());
        Close(websocket::close_code::too_big, "message too large");
        return;
    }
    std::string error;
    const auto message = ws_.got_binary() ? net::DecodeClient(bytes, error) : std::nullopt;
    buffer_.consume(buffer_.size());
    if (!message) {
        Close(websocket::close_code::policy_error, "bad message");
        return;
    }
    if (!greeted_) {
        const auto* hello = std::get_if<net::Hello>(&*message);
        if (hello == nullptr) {
            Close(websocket::close_code::policy_error, "bad message");
            return;
        }
        if (hello->version != net::kProtocolVersion) {
            Close(websocket::close_code::policy_error, "protocol version not supported");
            return;
        }
        greeted_ = true;
        helloTimer_.cancel();
        std::string why;
        if (!joinOnly_) {
            auto match = std::make_shared<Match>(NewRoom(), shard_);
            const std::string room = net::RoomText(match->Room());
            if (!theServer->AddMatch(address_, room, shard_, why)) {
                Close(websocket::close_code::try_again_later, why);
                return;
            }
            if (!match->Spawn(why)) {
                theServer->RemoveMatch(room);
                Close(websocket::close_code::internal_error, why);
                return;
            }
            shard_.matches[room] = match;
            Log("match %s made by %s", Short(match->Room()).c_str(), address_.c_str());
            (void)match->Seat(shared_from_this(), {}, true, why);
            return;
        }
        const auto found = shard_.matches.find(net::RoomText(*room_));
        if (found == shard_.matches.end()) {
            Close(websocket::close_code::policy_error, "no such room");
            return;
        }
        if (!found->second->Seat(shared_from_this(), hello->token, false, why)) {
            Close(websocket::close_code::policy_error, why);
        }
        return;
    }
    if (const auto* key = std::get_if<net::Key>(&*message)) {
        const auto now = Clock::now();
        if (now - keyWindow_ >= std::chrono::seconds(1)) {
            keyWindow_ = now;
            keysInWindow_ = 0;
        }
        if (++keysInWindow_ > theServer->options.limits.keysPerSecond) return;  // dropped
        if (match_) match_->Key(seat_, *key);
    } else if (std::holds_alternative<net::Leave>(*message)) {
        if (match_) {
            auto match = match_;
            match_.reset();
            match->Gone(seat_, this, true);
        }
        Close(websocket::close_code::normal, "left");
    } else {
        Close(websocket::close_code::policy_error, "bad message");
    }
}

void Player::Send(Bytes message, bool picture) {
    if (closing_) return;
    // Only pictures are large, and only one is ever on its way; anything else piling up is a client that
    // does not read.
    if (outbox_.size() > 64) {
        Close(websocket::close_code::policy_error, "not reading");
        return;
    }
    outbox_.push_back({std::move(message), picture});
    if (!writing_) Write();
}

void Player::Write() {
    if (outbox_.empty()) {
        if (closing_ && closeReason_ && !closed_) {
            closed_ = true;
            ws_.async_close(*closeReason_, [self = shared_from_this()](beast::error_code) { self->Finish(); });
        }
        return;
    }
    writing_ = true;
    writeTimer_.expires_after(theServer->options.limits.writeTimeout);
    writeTimer_.async_wait([weak = weak_from_this()](beast::error_code ec) {
        auto self = weak.lock();
        if (!ec && self) self->Cut();  // it is not reading
    });
    ws_.async_write(asio::buffer(outbox_.front().bytes),
                    [self = shared_from_this()](beast::error_code ec, std::size_t) {
                        self->writing_ = false;
                        self->writeTimer_.cancel();
                        if (ec) {
                            self->outbox_.clear();
                            self->Finish();
                            return;
                        }
                        const bool picture = self->outbox_.front().picture;
                        self->outbox_.pop_front();
                        if (picture && self->match_) self->match_->Credit(self->seat_);
                        self->Write();
                    });
}

void Player::Close(websocket::close_code code, const std::string& reason) {
    if (closing_) return;
    closing_ = true;
    helloTimer_.cancel();
    readingTimer_.cancel();
    closeReason_ = websocket::close_reason(code, reason.substr(0, 120));
    if (!writing_) Write();
    // A peer that does not answer the close is cut off.
    auto timer = std::make_shared<asio::steady_timer>(shard_.io, std::chrono::seconds(2));
    timer->async_wait([timer, weak = weak_from_this()](beast::error_code ec) {
        auto self = weak.lock();
        if (!ec && self) self->Cut();
    });
}

void Player::Finish() {
    helloTimer_.cancel();
    writeTimer_.cancel();
    readingTimer_.cancel();
    if (match_) {
        auto match = match_;
        match_.reset();
        match->Gone(seat_, this, false);
    }
}

// ---- HTTP ----

class HttpSession : public std::enable_shared_from_this<HttpSession> {
  public:
    HttpSession(Shard& shard, tcp::socket socket, std::string address)
        : shard_(shard), stream_(std::move(socket)), address_(std::move(address)) {}
    ~HttpSession() {
        if (!handedOver_ && theServer != nullptr) theServer->Disconnected(address_);
    }
    void Read();

  private:
    void OnRequest();
    void Reply(http::status status, const std::string& text);
    bool OriginAllowed() const;
    void HandOver(std::optional<net::RoomCode> room, bool badRoom);

    Shard& shard_;
    beast::tcp_stream stream_;
    std::string address_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    bool handedOver_ = false;
};

void HttpSession::Read() {
    parser_.emplace();
    parser_->header_limit(8192);
    parser_->body_limit(1024);
    stream_.expires_after(theServer->options.limits.handshakeTimeout);
    http::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
        if (ec) return;  // timed out, closed or not HTTP: the connection just goes
        self->OnRequest();
    });
}

// A browser says where the page came from; only the server's own pages may open a match.
bool HttpSession::OriginAllowed() const {
    const auto& request = parser_->get();
    const auto origin = request.find(http::field::origin);
    if (origin == request.end()) return true;  // not a browser
    const std::string_view value(origin->value().data(), origin->value().size());
    const auto host = request[http::field::host];
    const std::size_t scheme = value.find("://");
    if (scheme == std::string_view::npos) return false;
    return value.substr(scheme + 3) == std::string_view(host.data(), host.size());
}

void HttpSession::Reply(http::status status, const std::string& text) {
    auto response = std::make_shared<http::response<http::string_body>>(status, parser_->get().version());
    response->set(http::field::server, "viivaruutu-server");
    response->set(http::field::content_type, "text/plain; charset=utf-8");
    response->body() = text + "\n";
    response->keep_alive(parser_->get().keep_alive());
    response->prepare_payload();
    http::async_write(stream_, *response, [self = shared_from_this(), response](beast::error_code ec, std::size_t) {
        if (!ec && response->keep_alive()) self->Read();
    });
}

void HttpSession::OnRequest() {
    auto& request = parser_->get();
    const std::string target(request.target());
    if (websocket::is_upgrade(request)) {
        if (!OriginAllowed()) {
            Reply(http::status::forbidden, "origin not allowed");
            return;
        }
        std::optional<net::RoomCode> room;
        bool badRoom = false;
        if (target.rfind("/ws/", 0) == 0) {
            net::RoomCode code;
            if (net::ParseRoom(std::string_view(target).substr(4), code)) {
                room = code;
            } else {
                badRoom = true;
            }
        } else if (target != "/ws") {
            Reply(http::status::not_found, "not found");
            return;
        }
        HandOver(room, badRoom);
        return;
    }
    // The page asks here whether online matches are played where it came from.
    if (target == "/ws" || target.rfind("/ws/", 0) == 0) {
        Reply(http::status::upgrade_required, "online matches: connect with WebSocket");
        return;
    }
    if (request.method() != http::verb::get && request.method() != http::verb::head) {
        Reply(http::status::method_not_allowed, "only GET");
        return;
    }
    const auto file =
        theServer->options.webDir.empty() ? std::nullopt : ResolveStatic(theServer->options.webDir, target);
    if (!file) {
        Reply(http::status::not_found, "not found");
        return;
    }
    http::file_body::value_type body;
    beast::error_code ec;
    body.open(file->c_str(), beast::file_mode::scan, ec);
    if (ec) {
        Reply(http::status::not_found, "not found");
        return;
    }
    auto response =
        std::make_shared<http::response<http::file_body>>(std::piecewise_construct, std::make_tuple(std::move(body)),
                                                          std::make_tuple(http::status::ok, request.version()));
    response->set(http::field::server, "viivaruutu-server");
    const std::string_view type = ContentType(*file);
    response->set(http::field::content_type, beast::string_view(type.data(), type.size()));
    response->set("X-Content-Type-Options", "nosniff");
    response->keep_alive(request.keep_alive());
    response->prepare_payload();
    if (request.method() == http::verb::head) response->body().close();
    http::async_write(stream_, *response, [self = shared_from_this(), response](beast::error_code e, std::size_t) {
        if (!e && response->keep_alive()) self->Read();
    });
}

// The WebSocket's player lives where its match does: a player joining or coming back moves to the
// match's thread; one making a match makes it here.
void HttpSession::HandOver(std::optional<net::RoomCode> room, bool badRoom) {
    handedOver_ = true;
    stream_.expires_never();
    Shard* home = room ? theServer->FindRoom(net::RoomText(*room)) : nullptr;
    if (home == nullptr || home == &shard_) {
        auto player = std::make_shared<Player>(shard_, stream_.release_socket(), address_);
        player->Start(parser_->release(), room, badRoom);
        return;
    }
    tcp::socket socket = stream_.release_socket();
    beast::error_code ec;
    const auto protocol = socket.local_endpoint(ec).protocol();
    if (ec) {
        theServer->Disconnected(address_);
        return;
    }
    const int fd = socket.release(ec);
    if (ec) {
        theServer->Disconnected(address_);
        return;
    }
    asio::post(home->io, [home, fd, protocol, address = address_, request = parser_->release(), room]() mutable {
        tcp::socket moved(home->io);
        beast::error_code e;
        moved.assign(protocol, fd, e);
        if (e) {
            ::close(fd);
            if (theServer != nullptr) theServer->Disconnected(address);
            return;
        }
        std::make_shared<Player>(*home, std::move(moved), std::move(address))->Start(std::move(request), room, false);
    });
}

// ---- the server ----

bool Server::AddMatch(const std::string& address, const std::string& room, Shard& shard, std::string& why) {
    std::lock_guard<std::mutex> hold(lock);
    if (stopping) {
        why = "server is shutting down";
        return false;
    }
    if (rooms.size() >= options.limits.maxMatches) {
        why = "too many matches";
        return false;
    }
    auto& times = newMatches[address];
    const auto now = Clock::now();
    while (!times.empty() && now - times.front() >= std::chrono::minutes(1)) times.pop_front();
    if (times.size() >= options.limits.newMatchesPerAddress) {
        why = "too many new matches from this address";
        return false;
    }
    times.push_back(now);
    rooms[room] = &shard;
    return true;
}

void Server::RemoveMatch(const std::string& room) {
    std::lock_guard<std::mutex> hold(lock);
    rooms.erase(room);
}

Shard* Server::FindRoom(const std::string& room) {
    std::lock_guard<std::mutex> hold(lock);
    const auto found = rooms.find(room);
    return found == rooms.end() ? nullptr : found->second;
}

void Server::Disconnected(const std::string& address) {
    std::lock_guard<std::mutex> hold(lock);
    const auto found = connections.find(address);
    if (found != connections.end() && --found->second == 0) connections.erase(found);
}

// Connections are dealt to the threads in turn.
void Server::Accept() {
    Shard& shard = *shards[nextShard++ % shards.size()];
    acceptor.async_accept(shard.io, [this, &shard](beast::error_code ec, tcp::socket socket) {
        if (!ec) {
            beast::error_code e;
            const auto endpoint = socket.remote_endpoint(e);
            const std::string address = e ? "?" : endpoint.address().to_string();
            bool admitted = false;
            {
                std::lock_guard<std::mutex> hold(lock);
                if (stopping) return;
                unsigned& count = connections[address];
                if (count >= options.limits.connectionsPerAddress) {
                    if (refused++ % 1000 == 0) Log("refusing connections from %s: too many open", address.c_str());
                } else {
                    ++count;
                    admitted = true;
                }
            }
            if (!admitted) {
                socket.close(e);
            } else {
                // Pictures and keys are small and go one at a time: waiting to fill a segment would only
                // add the peer's delayed acknowledgement to every one of them.
                socket.set_option(tcp::no_delay(true), e);
                asio::post(shard.io, [&shard, s = std::move(socket), address]() mutable {
                    std::make_shared<HttpSession>(shard, std::move(s), address)->Read();
                });
            }
        }
        {
            std::lock_guard<std::mutex> hold(lock);
            if (stopping) return;
        }
        Accept();
    });
}

void Server::Stop() {
    std::size_t count = 0;
    {
        std::lock_guard<std::mutex> hold(lock);
        if (stopping) return;
        stopping = true;
        count = rooms.size();
    }
    Log("shutting down: %zu matches", count);
    beast::error_code ignored;
    acceptor.close(ignored);
    for (auto& shard : shards) {
        asio::post(shard->io, [s = shard.get()] {
            const auto all = s->matches;
            for (const auto& [room, match] : all) match->End(net::EndReason::Shutdown, 0, "server is shutting down");
        });
    }
    // The players have half a second to take their farewells.
    auto timer = std::make_shared<asio::steady_timer>(io, std::chrono::milliseconds(500));
    timer->async_wait([this, timer](beast::error_code) {
        for (auto& shard : shards) shard->io.stop();
        io.stop();
    });
}

void Server::OnSignal(int signal) {
    if (signal == SIGCHLD) {
        int status = 0;
        pid_t pid;
        while ((pid = waitpid(-1, &status, WNOHANG)) > 0) {
            if (WIFSIGNALED(status) && WTERMSIG(status) != SIGTERM) {
                Log("match process %d ended by signal %d", static_cast<int>(pid), WTERMSIG(status));
            }
        }
    } else {
        Stop();
    }
    signals.async_wait([this](beast::error_code ec, int s) {
        if (!ec) OnSignal(s);
    });
}

}  // namespace

int Run(const Options& options) {
    ::signal(SIGPIPE, SIG_IGN);
    Server server;
    theServer = &server;
    server.options = options;
    beast::error_code ec;
    const auto address = asio::ip::make_address(options.host, ec);
    if (ec) {
        Log("bad address to listen on: %s", options.host.c_str());
        return 2;
    }
    const tcp::endpoint endpoint(address, options.port);
    server.acceptor.open(endpoint.protocol(), ec);
    if (!ec) server.acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) server.acceptor.bind(endpoint, ec);
    if (!ec) server.acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        Log("cannot listen on %s:%u: %s", options.host.c_str(), options.port, ec.message().c_str());
        return 1;
    }
    Log("listening on %s:%u", options.host.c_str(), static_cast<unsigned>(server.acceptor.local_endpoint().port()));
    server.signals.async_wait([&server](beast::error_code e, int s) {
        if (!e) server.OnSignal(s);
    });
    const unsigned threads =
        options.threads > 0 ? options.threads : std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
    for (unsigned i = 0; i < threads; ++i) server.shards.push_back(std::make_unique<Shard>());
    std::vector<std::thread> running;
    for (auto& shard : server.shards) {
        running.emplace_back([s = shard.get()] {
            auto work = asio::make_work_guard(s->io);
            s->io.run();
        });
    }
    server.Accept();
    server.io.run();
    for (std::thread& t : running) t.join();
    // Every match process is told to stop; those that have not gone yet are reaped now.
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    theServer = nullptr;
    return 0;
}

}  // namespace server
