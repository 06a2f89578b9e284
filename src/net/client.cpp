// The client over Boost.Beast: a blocking connect and handshake, then one read always pending and the
// writes queued, all run by Poll on the caller's thread.
#include "net/client.h"

#include "net/match_link.h"

#include <utility>  // before Asio, whose coroutine header needs std::exchange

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

struct Client::Impl {
    asio::io_context io;
    websocket::stream<beast::tcp_stream> ws{io};
    beast::flat_buffer buffer;
    std::deque<std::vector<std::uint8_t>> outbox;
    bool writing = false;
    bool closing = false;
};

Client::Client() : impl_(std::make_unique<Impl>()) {}

Client::~Client() = default;

bool Client::Connect(const MatchAddress& address, const SeatToken& token, std::chrono::milliseconds timeout,
                     std::string& error) {
    Impl& m = *impl_;
    beast::error_code ec;
    tcp::resolver resolver(m.io);
    const auto found = resolver.resolve(address.host, std::to_string(address.port), ec);
    if (ec) {
        error = "cannot find " + address.host + ": " + ec.message();
        return false;
    }
    auto& stream = beast::get_lowest_layer(m.ws);
    stream.expires_after(timeout);
    bool done = false;
    stream.async_connect(found, [&](beast::error_code e, const tcp::endpoint&) {
        ec = e;
        done = true;
    });
    m.io.run();
    m.io.restart();
    if (!done || ec) {
        error = "cannot connect to " + address.host + ":" + std::to_string(address.port) + ": " + ec.message();
        return false;
    }
    stream.socket().set_option(tcp::no_delay(true));
    m.ws.async_handshake(address.host + ":" + std::to_string(address.port), WebSocketPath(address),
                         [&](beast::error_code e) { ec = e; });
    m.io.run();
    m.io.restart();
    if (ec) {
        error = "no match server at " + address.host + ":" + std::to_string(address.port) + ": " + ec.message();
        return false;
    }
    stream.expires_never();
    websocket::stream_base::timeout settings = websocket::stream_base::timeout::suggested(beast::role_type::client);
    m.ws.set_option(settings);
    m.ws.binary(true);
    m.ws.read_message_max(kLinkMaxDatagram);

    m.outbox.push_back(Encode(ClientMessage{Hello{kProtocolVersion, token}}));
    ReadNext();
    Poll(std::chrono::milliseconds(0));
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (Open() && !Welcomed() && std::chrono::steady_clock::now() < deadline) Poll(timeout);
    if (!Welcomed()) {
        error = Open() ? "no answer from the match server" : ended_;
        return false;
    }
    return true;
}

void Client::ReadNext() {
    impl_->ws.async_read(impl_->buffer, [this](beast::error_code e, std::size_t) {
        news_ = true;
        if (e) {
            if (ended_.empty()) {
                const auto& reason = impl_->ws.reason();
                ended_ = !reason.reason.empty()          ? std::string(CloseWords(reason.reason.c_str()))
                         : e == websocket::error::closed ? "closed"
                                                         : "connection lost: " + e.message();
            }
            return;
        }
        const auto data = impl_->buffer.data();
        OnMessage(static_cast<const std::uint8_t*>(data.data()), data.size());
        impl_->buffer.consume(impl_->buffer.size());
        if (ended_.empty()) ReadNext();
    });
}

void Client::OnMessage(const std::uint8_t* data, std::size_t size) {
    std::string error;
    const auto message = DecodeServer({data, size}, error);
    if (!message) {
        ended_ = "bad message from the server: " + error;
        return;
    }
    if (const auto* welcome = std::get_if<Welcome>(&*message)) {
        welcome_ = *welcome;
    } else if (const auto* picture = std::get_if<Picture>(&*message)) {
        if (!ApplyChanges(screen_, picture->changes, (picture->flags & kPictureDeflated) != 0, error)) {
            ended_ = "bad picture from the server: " + error;
            return;
        }
        flags_ = picture->flags;
        acknowledged_ = picture->acknowledged;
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

std::uint32_t Client::SendKey(std::uint8_t character, std::uint8_t scan) {
    ++sequence_;
    impl_->outbox.push_back(Encode(ClientMessage{Key{sequence_, character, scan}}));
    return sequence_;
}

std::uint32_t Client::SendClick(int x, int y) {
    ++sequence_;
    impl_->outbox.push_back(
        Encode(ClientMessage{Click{sequence_, static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y)}}));
    return sequence_;
}

void Client::Leave() {
    if (!Open()) return;
    impl_->outbox.push_back(Encode(ClientMessage{net::Leave{}}));
    impl_->closing = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (Open() && std::chrono::steady_clock::now() < deadline) Poll(std::chrono::milliseconds(100));
}

void Client::Flush() {
    Impl& m = *impl_;
    if (m.writing || m.outbox.empty() || !Open()) return;
    m.writing = true;
    m.ws.async_write(asio::buffer(m.outbox.front()), [this](beast::error_code e, std::size_t) {
        impl_->writing = false;
        impl_->outbox.pop_front();
        news_ = true;
        if (e) {
            if (ended_.empty()) ended_ = "connection lost: " + e.message();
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
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        if (m.io.run_one_until(deadline) == 0) break;
    } while (!news_);
    m.io.poll();
    return Open();
}

// A Windows socket is a handle, whose value fits an int as a POSIX descriptor does.
int Client::Descriptor() const { return static_cast<int>(beast::get_lowest_layer(impl_->ws).socket().native_handle()); }

bool JoinOrMake(Client& client, const MatchAddress& address, const char* program) {
    std::string error;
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
