#include "flood.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>  // before Asio, whose coroutine header needs std::exchange

#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "net/protocol.h"

namespace loadgen {

namespace {

using Clock = std::chrono::steady_clock;

// A plain HTTP request the server answers at once, keeping the connection open afterwards.
constexpr char kRequest[] = "GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
constexpr auto kAnswerWithin = std::chrono::seconds(5);

struct Attempt {
    enum class State { Connecting, Asked, Held } state = State::Connecting;
    int fd = -1;
    Clock::time_point since;
};

sockaddr_in Address(const std::string& host, std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, host.c_str(), &a.sin_addr);
    return a;
}

// A non-blocking socket from the address, connecting to the server; -1 when it cannot even start.
int Open(const sockaddr_in& from, const sockaddr_in& to) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // The port is chosen at connect, by the whole address pair: thousands of attempts in a row would
    // otherwise run out of ports that are free for every destination.
    const int yes = 1;
    setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &yes, sizeof yes);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&from), sizeof from) != 0 ||
        (connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS)) {
        close(fd);
        return -1;
    }
    return fd;
}

// Asks for a new match from the address over WebSocket: true when welcomed, else the close reason.
bool AskForMatch(const std::string& from, const std::string& host, std::uint16_t port, std::string& reason) {
    namespace asio = boost::asio;
    namespace beast = boost::beast;
    namespace websocket = beast::websocket;
    asio::io_context io;
    beast::error_code ec;
    websocket::stream<beast::tcp_stream> ws(io);
    auto& stream = beast::get_lowest_layer(ws);
    stream.expires_after(kAnswerWithin);
    stream.socket().open(asio::ip::tcp::v4(), ec);
    if (!ec) stream.socket().bind(asio::ip::tcp::endpoint(asio::ip::make_address(from, ec), 0), ec);
    if (!ec) stream.connect(asio::ip::tcp::endpoint(asio::ip::make_address(host, ec), port), ec);
    if (!ec) ws.handshake(host + ":" + std::to_string(port), "/ws", ec);
    if (ec) {
        reason = "could not connect: " + ec.message();
        return false;
    }
    ws.binary(true);
    const std::vector<std::uint8_t> hello = net::Encode(net::ClientMessage{net::Hello{}});
    ws.write(asio::buffer(hello), ec);
    beast::flat_buffer buffer;
    if (!ec) ws.read(buffer, ec);
    const auto* bytes = static_cast<const std::uint8_t*>(buffer.data().data());
    if (!ec && buffer.size() > 0 && bytes[0] == net::kWelcome) {
        ws.close(websocket::close_code::normal, ec);
        return true;
    }
    reason = ec == websocket::error::closed ? std::string(ws.reason().reason.c_str()) : ec.message();
    return false;
}

}  // namespace

FloodFigures Flood(const std::string& host, std::uint16_t port, const FloodOptions& options) {
    FloodFigures figures;
    const sockaddr_in from = Address(options.from, 0), to = Address(host, port);
    const auto started = Clock::now();
    const auto hold = std::chrono::milliseconds(options.holdMs);
    std::vector<Attempt> pool;
    std::vector<pollfd> polled;
    unsigned open = 0;  // answered and held
    int begun = 0;
    char scratch[4096];
    const auto finish = [&](Attempt& a) {
        if (a.state == Attempt::State::Held) --open;
        close(a.fd);
        a.fd = -1;
    };
    while (begun < options.attempts || !pool.empty()) {
        while (begun < options.attempts && pool.size() < static_cast<std::size_t>(options.atOnce)) {
            ++begun;
            const int fd = Open(from, to);
            if (fd < 0) {
                ++figures.connectFailed;
                continue;
            }
            pool.push_back({Attempt::State::Connecting, fd, Clock::now()});
        }
        polled.clear();
        for (const Attempt& a : pool) {
            polled.push_back({a.fd, static_cast<short>(a.state == Attempt::State::Connecting ? POLLOUT : POLLIN), 0});
        }
        poll(polled.data(), polled.size(), 5);
        const auto now = Clock::now();
        for (std::size_t i = 0; i < pool.size(); ++i) {
            Attempt& a = pool[i];
            const short events = polled[i].revents;
            if (a.state == Attempt::State::Connecting && events != 0) {
                int error = 0;
                socklen_t size = sizeof error;
                getsockopt(a.fd, SOL_SOCKET, SO_ERROR, &error, &size);
                if (error != 0) {
                    ++figures.connectFailed;
                    finish(a);
                } else if (send(a.fd, kRequest, sizeof kRequest - 1, MSG_NOSIGNAL) < 0) {
                    ++figures.refused;  // closed by the server before the request went out
                    finish(a);
                } else {
                    a.state = Attempt::State::Asked;
                    a.since = now;
                }
            } else if (events != 0) {
                const ssize_t got = recv(a.fd, scratch, sizeof scratch, 0);
                if (got > 0 && a.state == Attempt::State::Asked) {
                    ++figures.accepted;
                    a.state = Attempt::State::Held;
                    a.since = now;
                    figures.mostOpen = std::max(figures.mostOpen, ++open);
                } else if (got <= 0 && a.state == Attempt::State::Asked) {
                    ++figures.refused;
                    finish(a);
                } else if (got <= 0) {
                    ++figures.closedWhileHeld;
                    finish(a);
                }
            }
            if (a.fd >= 0 && a.state == Attempt::State::Held && now - a.since >= hold) {
                finish(a);
            } else if (a.fd >= 0 && a.state != Attempt::State::Held && now - a.since >= kAnswerWithin) {
                ++figures.unanswered;
                finish(a);
            }
        }
        pool.erase(std::remove_if(pool.begin(), pool.end(), [](const Attempt& a) { return a.fd < 0; }), pool.end());
    }
    figures.seconds = std::chrono::duration<double>(Clock::now() - started).count();

    for (int i = 0; i < options.newMatches; ++i) {
        std::string reason;
        if (AskForMatch(options.from, host, port, reason)) {
            ++figures.matchesMade;
        } else {
            ++figures.matchesRefused;
            if (reason != "too many new matches from this address" && figures.otherReason.empty()) {
                figures.otherReason = reason;
            }
        }
    }
    return figures;
}

bool FloodHeld(const FloodFigures& f, const FloodOptions& options, std::string& why) {
    char text[160];
    text[0] = 0;
    if (f.unanswered + f.connectFailed > 0) {
        std::snprintf(text, sizeof text, "%d attempts unanswered, %d not connected", f.unanswered, f.connectFailed);
    } else if (f.closedWhileHeld > 0) {
        std::snprintf(text, sizeof text, "%d answered connections closed by the server", f.closedWhileHeld);
    } else if (options.connectionLimit > 0 && f.mostOpen > options.connectionLimit) {
        std::snprintf(text, sizeof text, "%u connections open at once, over the limit of %u", f.mostOpen,
                      options.connectionLimit);
    } else if (options.newMatchLimit > 0 &&
               f.matchesMade != std::min(options.newMatches, static_cast<int>(options.newMatchLimit))) {
        std::snprintf(text, sizeof text, "%d new matches made, the limit is %u", f.matchesMade, options.newMatchLimit);
    } else if (!f.otherReason.empty()) {
        std::snprintf(text, sizeof text, "a new match refused with: %s", f.otherReason.c_str());
    }
    why = text;
    return why.empty();
}

std::string Describe(const FloodFigures& f, const FloodOptions& options) {
    char text[400];
    std::snprintf(text, sizeof text,
                  "flood from %s: %d attempts in %.1f s, %d answered, %d refused, %d unanswered, %d not connected, "
                  "at most %u open at once\n"
                  "new matches from %s: %d made, %d refused\n",
                  options.from.c_str(), options.attempts, f.seconds, f.accepted, f.refused, f.unanswered,
                  f.connectFailed, f.mostOpen, options.from.c_str(), f.matchesMade, f.matchesRefused);
    return text;
}

}  // namespace loadgen
