// Match URLs: a scheme the clients speak, a host, an optional port, then a path or a room query.
#include "net/match_address.h"

#include <charconv>

namespace net {
namespace {

// Returns false so that a caller can set the reason and leave in one statement.
bool Fail(std::string& error, const char* why) {
    error = why;
    return false;
}

}  // namespace

bool ParseMatchAddress(std::string_view url, MatchAddress& address, std::string& error) {
    // Starting from the defaults keeps a reused address from carrying over an old room. After a
    // failure the address may already hold a new port or host, so use it only when the result is
    // true.
    address = MatchAddress{};
    std::uint16_t defaultPort = 80;
    if (url.starts_with("ws://")) {
        url.remove_prefix(5);
    } else if (url.starts_with("http://")) {
        url.remove_prefix(7);
    } else if (url.starts_with("wss://") || url.starts_with("https://")) {
        return Fail(error, "this client speaks only ws:// and http://; reach a TLS server through a local proxy");
    } else {
        return Fail(error, "not a ws:// or http:// address");
    }
    const std::size_t slash = url.find_first_of("/?");
    std::string_view authority = url.substr(0, slash);
    std::string_view rest = slash == std::string_view::npos ? std::string_view("/") : url.substr(slash);
    std::string_view host = authority;
    address.port = defaultPort;
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return Fail(error, "bad host");
        // For "[::1]:8080" close is 4, the host becomes "::1" and ":8080" stays in authority for
        // the port check below.
        host = authority.substr(1, close - 1);
        authority.remove_prefix(close + 1);
        if (!authority.empty() && authority.front() != ':') return Fail(error, "bad host");
    } else {
        const std::size_t colon = authority.rfind(':');
        host = authority.substr(0, colon);
        // The colon is kept, so both branches hand the port code the same form: empty for no port,
        // or ":8080".
        authority = colon == std::string_view::npos ? std::string_view() : authority.substr(colon);
    }
    if (!authority.empty()) {
        unsigned port = 0;
        const char* first = authority.data() + 1;
        const char* last = authority.data() + authority.size();
        const auto [end, ec] = std::from_chars(first, last, port);
        // The whole text must be a number from 1 to 65535: "80x" stops before last, and a bare
        // colon leaves no digits.
        if (ec != std::errc() || end != last || first == last || port == 0 || port > 65535) {
            return Fail(error, "bad port");
        }
        address.port = static_cast<std::uint16_t>(port);
    }
    if (host.empty() || host.find_first_of(" @/") != std::string_view::npos) return Fail(error, "bad host");
    address.host = std::string(host);

    std::string_view code;
    // The rest begins with "/" or "?", so a match is never at index 0 and query - 1 stays in
    // range.
    if (const std::size_t query = rest.find("room=");
        query != std::string_view::npos && (rest[query - 1] == '?' || rest[query - 1] == '&')) {
        code = rest.substr(query + 5, kRoomLength);
        const std::string_view after = rest.substr(query + 5);
        // A seventeenth character must end the value, or a longer code would be cut to 16 and
        // accepted. A shorter code is left for ParseRoom to refuse.
        if (after.size() > kRoomLength && after[kRoomLength] != '&' && after[kRoomLength] != '#') {
            return Fail(error, "bad room code");
        }
    } else if (rest.starts_with("/ws/")) {
        code = rest.substr(4);
    } else if (rest != "/" && rest != "/ws" && !rest.starts_with("/?") && !rest.starts_with("/#")) {
        return Fail(error, "no room in the address");
    }
    // The second test sends the empty code of "/ws/" to ParseRoom, which refuses it; otherwise it
    // would pass as a request for a new match.
    if (!code.empty() || rest.starts_with("/ws/")) {
        RoomCode room;
        if (!ParseRoom(code, room)) return Fail(error, "bad room code");
        address.room = room;
    }
    return true;
}

std::string WebSocketPath(const MatchAddress& address) {
    return address.room ? "/ws/" + RoomText(*address.room) : "/ws";
}

std::string RoomLink(const std::string& host, std::uint16_t port, const RoomCode& room) {
    // A colon in the host marks an IPv6 address, which needs brackets to keep its colons apart
    // from the port's. ParseMatchAddress takes them off again.
    const bool v6 = host.find(':') != std::string::npos;
    return "http://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port) + "/?room=" + RoomText(room);
}

}  // namespace net
