// A connection flood from one loopback address against a server: many attempts, some held open, to show
// that the server's limits per address hold while its matches play on.
#pragma once

#include <cstdint>
#include <string>

namespace loadgen {

struct FloodOptions {
    std::string from = "127.0.0.2";  // the one address every attempt comes from
    int attempts = 10000;
    int atOnce = 64;               // attempts in flight at once, more than a server lets one address hold
    int holdMs = 50;               // how long an answered connection is kept open
    int newMatches = 20;           // matches asked for from the address once the flood is over
    unsigned connectionLimit = 0;  // the server's open connections per address, to check against (0: no check)
    unsigned newMatchLimit = 0;    // the server's new matches per address a minute (0: no check)
};

struct FloodFigures {
    int accepted = 0;         // answered by the server
    int refused = 0;          // closed before any answer
    int unanswered = 0;       // neither within five seconds
    int connectFailed = 0;    // the connection did not open
    int closedWhileHeld = 0;  // an answered connection the server closed while it was held
    unsigned mostOpen = 0;    // answered connections open at once, at the most
    double seconds = 0;
    int matchesMade = 0, matchesRefused = 0;
    std::string otherReason;  // a refusal of a new match with a reason other than the limit's, if any
};

// Floods the server at host:port (IPv4 loopback) from options.from, then asks for the new matches.
FloodFigures Flood(const std::string& host, std::uint16_t port, const FloodOptions& options);

// Whether the figures show the limits held and every attempt was answered; the first failure in why.
bool FloodHeld(const FloodFigures& figures, const FloodOptions& options, std::string& why);

// Figures in a few lines of text.
std::string Describe(const FloodFigures& figures, const FloodOptions& options);

}  // namespace loadgen
