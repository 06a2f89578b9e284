// The client over Boost.Beast: every step of a connection (connect, handshake, HELLO, reads and writes) is
// asynchronous and run by Poll on the caller's thread, so that a window keeps drawing while the connection
// is made again. Each connection is an object of its own: what completes on one that has been dropped is
// ignored.
#include "net/client.h"

#include "net/match_link.h"

#include <utility>  // before Asio, whose coroutine header needs std::exchange

#include <algorithm>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <cstdio>
#include <deque>

namespace net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using SteadyClock = std::chrono::steady_clock;

namespace {

// The longest wait between two tries, and how long one try may take to be given the seat.
constexpr std::chrono::milliseconds kFirstWait{200}, kLongestWait{4000}, kOneTry{5000};
// The keys typed while the connection was down go out at most this many a second (after as many at once),
// below what a server takes from one player by default.
constexpr double kBacklogPerSecond = 25;

// A close the server gives as its answer, after which trying again gets the same: the seat is refused, the
// message was bad, or the match is over.
bool Final(websocket::close_code code) {
    return code == websocket::close_code::normal || code == websocket::close_code::policy_error ||
           code == websocket::close_code::too_big || code == websocket::close_code::unknown_data ||
           code == websocket::close_code::protocol_error;
}

}  // namespace

struct Client::Connection {
    explicit Connection(asio::io_context& io) : ws(io) {}
    websocket::stream<beast::tcp_stream> ws;
    beast::flat_buffer buffer;
    std::deque<std::vector<std::uint8_t>> control;  // HELLO, then LEAVE
    std::vector<std::uint8_t> writing;              // the message on its way
    bool busy = false;                              // a write is on its way
    bool open = false;                              // the handshake is done
    bool welcomed = false;
    bool leaveQueued = false;
    bool over = false;
};

struct Client::Impl {
    asio::io_context io;
    MatchAddress address;
    tcp::resolver::results_type endpoints;
    SeatToken token{};
    std::chrono::milliseconds oneTry = kOneTry;
    std::shared_ptr<Connection> connection;
    asio::steady_timer retry{io};   // the next try
    asio::steady_timer answer{io};  // a try that is not given the seat in time
    asio::steady_timer pace{io};    // the backlog's next key
    bool leaving = false;
    std::uint32_t backlogEnd = 0;  // the keys up to this one were typed while the connection was down
    double budget = kBacklogPerSecond;
    SteadyClock::time_point budgetAt{};
};

Client::Client() : impl_(std::make_unique<Impl>()) {}

Client::~Client() {
    Impl& m = *impl_;
    if (m.connection) {
        beast::error_code ignored;
        beast::get_lowest_layer(m.connection->ws).socket().close(ignored);
        m.connection.reset();
    }
    m.retry.cancel();
    m.answer.cancel();
    m.pace.cancel();
    m.io.restart();
    m.io.poll();
}

bool Client::Connect(const MatchAddress& address, const SeatToken& token, std::chrono::milliseconds timeout,
                     std::string& error) {
    Impl& m = *impl_;
    beast::error_code ec;
    tcp::resolver resolver(m.io);
    m.endpoints = resolver.resolve(address.host, std::to_string(address.port), ec);
    if (ec) {
        error = "cannot find " + address.host + ": " + ec.message();
        return false;
    }
    m.address = address;
    m.token = token;
    m.oneTry = timeout;
    Attempt();
    const auto deadline = SteadyClock::now() + timeout;
    while (Open() && !Welcomed() && SteadyClock::now() < deadline) {
        Poll(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()) +
             std::chrono::milliseconds(1));
    }
    m.oneTry = std::min(timeout, kOneTry);
    if (!Welcomed()) {
        error = Open() ? "no answer from the match server" : ended_;
        return false;
    }
    return true;
}

void Client::KeepSeat(std::chrono::milliseconds within) { keepSeat_ = within; }

void Client::Attempt() {
    Impl& m = *impl_;
    auto c = std::make_shared<Connection>(m.io);
    m.connection = c;
    const std::string where = m.address.host + ":" + std::to_string(m.address.port);
    auto& stream = beast::get_lowest_layer(c->ws);
    stream.expires_after(m.oneTry);
    stream.async_connect(m.endpoints, [this, c, where](beast::error_code e, const tcp::endpoint&) {
        news_ = true;
        if (c != impl_->connection || c->over) return;
        if (e) {
            OnDrop(c, "cannot connect to " + where + ": " + e.message(), false);
            return;
        }
        Handshake(c, where);
    });
    m.answer.expires_after(m.oneTry);
    m.answer.async_wait([this, c](beast::error_code e) {
        if (e || c != impl_->connection || c->over || c->welcomed) return;
        news_ = true;
        OnDrop(c, "no answer from the match server", false);
    });
}

void Client::Handshake(const std::shared_ptr<Connection>& connection, const std::string& where) {
    beast::error_code ignored;
    beast::get_lowest_layer(connection->ws).socket().set_option(tcp::no_delay(true), ignored);
    connection->ws.async_handshake(
        where, WebSocketPath(impl_->address), [this, c = connection, where](beast::error_code e) {
            news_ = true;
            if (c != impl_->connection || c->over) return;
            if (e) {
                OnDrop(c, "no match server at " + where + ": " + e.message(), false);
                return;
            }
            beast::get_lowest_layer(c->ws).expires_never();
            c->ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
            c->ws.binary(true);
            c->ws.read_message_max(kLinkMaxDatagram);
            c->open = true;
            c->control.push_back(Encode(ClientMessage{Hello{kProtocolVersion, impl_->token}}));
            ReadNext(c);
            Flush();
        });
}

void Client::ReadNext(const std::shared_ptr<Connection>& connection) {
    connection->ws.async_read(connection->buffer, [this, c = connection](beast::error_code e, std::size_t) {
        news_ = true;
        if (c != impl_->connection || c->over) return;
        if (e) {
            const auto& reason = c->ws.reason();
            const bool closed = e == websocket::error::closed;
            OnDrop(c,
                   !reason.reason.empty() ? std::string(CloseWords(reason.reason.c_str()))
                   : closed               ? "closed"
                                          : "connection lost: " + e.message(),
                   closed && Final(static_cast<websocket::close_code>(reason.code)));
            return;
        }
        const auto data = c->buffer.data();
        OnMessage(static_cast<const std::uint8_t*>(data.data()), data.size());
        c->buffer.consume(c->buffer.size());
        if (c == impl_->connection && !c->over) ReadNext(c);
    });
}

void Client::OnDrop(std::shared_ptr<Connection> connection, const std::string& why, bool final) {
    Impl& m = *impl_;
    if (connection->over) return;
    connection->over = true;
    beast::error_code ignored;
    beast::get_lowest_layer(connection->ws).socket().close(ignored);
    m.answer.cancel();
    flags_ = 0;  // nothing is known of the game until the next picture
    const auto now = SteadyClock::now();
    if (final || end_ || left_ || !welcome_ || keepSeat_.count() == 0) {
        ended_ = why.empty() ? "closed" : why;
        dropped_.reset();
        m.connection.reset();
        return;
    }
    if (!dropped_) {
        dropped_ = now;
        tries_ = 0;
    }
    lastDrop_ = why;
    if (now - *dropped_ >= keepSeat_) {
        ended_ = "not back in the seat within " + std::to_string(keepSeat_.count() / 1000) + " s: " + why;
        dropped_.reset();
        m.connection.reset();
        return;
    }
    Retry();
}

void Client::Retry() {
    Impl& m = *impl_;
    auto wait = std::min(kLongestWait, kFirstWait * (1 << std::min(tries_, 5)));
    ++tries_;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*dropped_ + keepSeat_ - SteadyClock::now());
    wait = std::max(std::chrono::milliseconds(0), std::min(wait, left));
    m.retry.expires_after(wait);
    m.retry.async_wait([this](beast::error_code e) {
        if (e || !Open()) return;
        news_ = true;
        Attempt();
    });
}

void Client::OnWelcome(const Welcome& welcome) {
    Impl& m = *impl_;
    const bool back = welcome_.has_value();
    welcome_ = welcome;
    // Coming back is by the room and the seat's token.
    m.address.room = welcome.room;
    m.token = welcome.token;
    m.connection->welcomed = true;
    m.answer.cancel();
    // The server sends a new connection's screen from all zeros; the old one stays on show until then.
    screenStale_ = back;
    sequence_ = std::max(sequence_, welcome.lastKey);
    written_ = welcome.lastKey;
    m.backlogEnd = sequence_;
    if (dropped_) {
        ++returns_;
        lastReturnTook_ = SteadyClock::now() - *dropped_;
        dropped_.reset();
        tries_ = 0;
    }
    Flush();
}

void Client::OnMessage(const std::uint8_t* data, std::size_t size) {
    std::string error;
    const auto message = DecodeServer({data, size}, error);
    const std::shared_ptr<Connection> c = impl_->connection;
    if (!message) {
        OnDrop(c, "bad message from the server: " + error, true);
        return;
    }
    if (const auto* welcome = std::get_if<Welcome>(&*message)) {
        OnWelcome(*welcome);
    } else if (const auto* picture = std::get_if<Picture>(&*message)) {
        if (screenStale_) {
            screen_.fill(0);
            screenStale_ = false;
        }
        if (!ApplyChanges(screen_, picture->changes, (picture->flags & kPictureDeflated) != 0, error)) {
            OnDrop(c, "bad picture from the server: " + error, true);
            return;
        }
        flags_ = picture->flags;
        // Never back: a match made again from its log knows only the keys the log holds, not a later one the
        // game took without storing it (a key that counted for nothing there).
        acknowledged_ = std::max(acknowledged_, picture->acknowledged);
        while (!unsent_.empty() && unsent_.front().sequence <= acknowledged_) unsent_.pop_front();
        text_.reset();
        ++pictures_;
    } else if (const auto* text = std::get_if<Text>(&*message)) {
        text_ = *text;
    } else if (const auto* seats = std::get_if<Seats>(&*message)) {
        seats_ = *seats;
    } else if (const auto* end = std::get_if<End>(&*message)) {
        end_ = *end;
    }
}

std::uint32_t Client::Queue(std::vector<std::uint8_t> message) {
    unsent_.push_back({sequence_, std::move(message)});
    return sequence_;
}

std::uint32_t Client::SendKey(std::uint8_t character, std::uint8_t scan) {
    ++sequence_;
    return Queue(Encode(ClientMessage{Key{sequence_, character, scan}}));
}

std::uint32_t Client::SendClick(int x, int y) {
    ++sequence_;
    return Queue(Encode(ClientMessage{Click{sequence_, static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y)}}));
}

void Client::Leave() {
    if (!Open()) return;
    left_ = true;
    Impl& m = *impl_;
    if (!m.connection || !m.connection->welcomed) {
        // Down, or not yet given the seat back: the server gives the seat up in its own time.
        if (m.connection) OnDrop(m.connection, "left", true);
        m.retry.cancel();
        ended_ = "left";
        return;
    }
    m.leaving = true;
    const auto deadline = SteadyClock::now() + std::chrono::seconds(2);
    while (Open() && SteadyClock::now() < deadline) Poll(std::chrono::milliseconds(100));
}

void Client::Flush() {
    Impl& m = *impl_;
    const std::shared_ptr<Connection> c = m.connection;
    if (!c || !c->open || c->busy || c->over) return;
    if (!c->control.empty()) {
        c->writing = std::move(c->control.front());
        c->control.pop_front();
    } else if (!c->welcomed) {
        return;
    } else if (auto next = std::find_if(unsent_.begin(), unsent_.end(),
                                        [this](const Unsent& u) { return u.sequence > written_; });
               next != unsent_.end()) {
        if (next->sequence <= m.backlogEnd) {
            const auto now = SteadyClock::now();
            m.budget = std::min(kBacklogPerSecond,
                                m.budget + kBacklogPerSecond * std::chrono::duration<double>(now - m.budgetAt).count());
            m.budgetAt = now;
            if (m.budget < 1) {
                m.pace.expires_after(std::chrono::milliseconds(static_cast<int>(1000 / kBacklogPerSecond) + 1));
                m.pace.async_wait([this](beast::error_code e) {
                    if (!e) Flush();
                });
                return;
            }
            m.budget -= 1;
        }
        c->writing = next->message;
        written_ = next->sequence;
    } else if (m.leaving && !c->leaveQueued) {
        c->leaveQueued = true;
        c->writing = Encode(ClientMessage{net::Leave{}});
    } else {
        return;
    }
    c->busy = true;
    c->ws.async_write(asio::buffer(c->writing), [this, c](beast::error_code e, std::size_t) {
        c->busy = false;
        news_ = true;
        if (c != impl_->connection || c->over) return;
        if (e) {
            OnDrop(c, "connection lost: " + e.message(), false);
            return;
        }
        Flush();
    });
}

bool Client::Poll(std::chrono::milliseconds timeout) {
    Impl& m = *impl_;
    Flush();
    news_ = false;
    m.io.restart();
    const auto deadline = SteadyClock::now() + timeout;
    do {
        if (m.io.run_one_until(deadline) == 0) break;
    } while (!news_);
    m.io.poll();
    return Open();
}

// A Windows socket is a handle, whose value fits an int as a POSIX descriptor does.
int Client::Descriptor() const {
    const auto& c = impl_->connection;
    return c ? static_cast<int>(beast::get_lowest_layer(c->ws).socket().native_handle()) : -1;
}

bool JoinOrMake(Client& client, const MatchAddress& address, const char* program, std::chrono::milliseconds keepSeat) {
    std::string error;
    // Kept from the start: the connection may drop as soon as the seat is given.
    client.KeepSeat(keepSeat);
    if (!client.Connect(address, SeatToken{}, std::chrono::seconds(10), error)) {
        std::fprintf(stderr, "%s: %s\n", program, error.c_str());
        return false;
    }
    if (!address.room) {
        std::fprintf(stderr, "room: %s\n", RoomLink(address.host, address.port, client.WelcomeMessage().room).c_str());
        std::fflush(stderr);
    }
    return true;
}

}  // namespace net
