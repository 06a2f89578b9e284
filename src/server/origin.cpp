// Origins compared as browsers write them, after the rules of RFC 6454: scheme and host in lowercase, the
// default port left out.
#include "server/origin.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace server {
namespace {

// Brings origins to one spelling, so that comparing two of them is a plain string comparison.
// NormalOrigin takes the text apart into scheme, host and port, checks each and puts them together
// again, or gives nothing. OwnOrigins passes the origins it builds through it, and OriginAllowed
// does so with the request's header, so both sides are written alike.
std::string Lower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// The cast matters: isalnum is undefined for a negative char, which a byte above 127 can be.
bool HostCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '.' || c == '_';
}

}  // namespace

std::optional<std::string> NormalOrigin(std::string_view text) {
    const std::size_t colon = text.find("://");
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    const std::string scheme = Lower(text.substr(0, colon));
    if (!std::all_of(scheme.begin(), scheme.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '-' || c == '.';
        })) {
        return std::nullopt;
    }
    std::string_view rest = text.substr(colon + 3);
    // Only one slash is dropped; a second one, or a path, stays in the host or port and fails the
    // checks there.
    if (rest.ends_with('/')) rest.remove_suffix(1);
    std::string_view host = rest, port;
    // An IPv6 address has colons of its own, so the port is looked for only after the closing
    // bracket. The brackets stay part of the host, and "[]" is too short to pass. Only the
    // characters are checked, not whether they form a real address.
    if (rest.starts_with('[')) {
        const std::size_t close = rest.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = rest.substr(0, close + 1);
        const std::string_view after = rest.substr(close + 1);
        if (!after.empty() && !after.starts_with(':')) return std::nullopt;
        if (!after.empty()) port = after.substr(1);
        if (host.size() < 3 || !std::all_of(host.begin() + 1, host.end() - 1, [](char c) {
                return std::isxdigit(static_cast<unsigned char>(c)) != 0 || c == ':' || c == '.';
            })) {
            return std::nullopt;
        }
    } else {
        const std::size_t at = rest.find(':');
        if (at != std::string_view::npos) {
            host = rest.substr(0, at);
            port = rest.substr(at + 1);
        }
        if (host.empty() || !std::all_of(host.begin(), host.end(), HostCharacter)) return std::nullopt;
    }
    std::string normal = scheme + "://" + Lower(host);
    if (rest.size() > host.size()) {
        unsigned number = 0;
        const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
        // The number must use up the whole port: "80x" stops early and is refused. Leading zeros
        // vanish, as the port is written again from the number.
        if (port.empty() || error != std::errc() || end != port.data() + port.size() || number < 1 || number > 65535) {
            return std::nullopt;
        }
        const bool defaultPort = (scheme == "http" && number == 80) || (scheme == "https" && number == 443);
        if (!defaultPort) normal += ":" + std::to_string(number);
    }
    return normal;
}

std::vector<std::string> OwnOrigins(const std::string& address, std::uint16_t port) {
    const bool v6 = address.find(':') != std::string::npos;
    const bool loopback = address == "::1" || address.rfind("127.", 0) == 0;
    std::vector<std::string> hosts = {v6 ? "[" + address + "]" : address};
    if (loopback) {
        for (const char* name : {"localhost", "127.0.0.1", "[::1]"}) {
            // The address itself is already first in the list, so it is not added twice: ::1 gives
            // [::1], localhost and 127.0.0.1.
            if (name != hosts.front()) hosts.push_back(name);
        }
    }
    std::vector<std::string> origins;
    for (const std::string& host : hosts) {
        // An address that NormalOrigin does not take, such as an IPv6 one with a %zone, is left
        // out, so the list can be empty.
        if (auto origin = NormalOrigin("http://" + host + ":" + std::to_string(port))) origins.push_back(*origin);
    }
    return origins;
}

// Only the request's origin is normalized here: an allowed entry must already be in that form, or
// it never matches. Text that is no origin is refused, and so is everything when the list is
// empty.
bool OriginAllowed(std::string_view origin, const std::vector<std::string>& allowed) {
    const auto normal = NormalOrigin(origin);
    return normal && std::find(allowed.begin(), allowed.end(), *normal) != allowed.end();
}

}  // namespace server
