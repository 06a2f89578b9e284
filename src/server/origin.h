// Which pages may open a WebSocket here: a browser names the page's origin (scheme, host and port), and only
// the server's own and those the operator names are let in, so that another site, or one whose name has
// been pointed at this machine, cannot play on a visitor's behalf.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace server {

// An origin as browsers send it: lowercase scheme://host, with :port unless it is the scheme's default;
// nothing for text that is not scheme://host[:port] (a trailing slash is let through).
std::optional<std::string> NormalOrigin(std::string_view text);

// The origins of the server's own pages on a connection that came in at the address and port: http:// and
// that address, and on loopback the machine's other names for it (localhost, 127.0.0.1, [::1]).
std::vector<std::string> OwnOrigins(const std::string& address, std::uint16_t port);

// Whether a request's Origin header value is one of the allowed origins.
bool OriginAllowed(std::string_view origin, const std::vector<std::string>& allowed);

}  // namespace server
