// viivaruutu-server: the web page's files, and online matches over WebSocket, each match in a process of
// its own that the server starts, feeds with keys and whose pictures it passes on.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace server {

// Every limit a client runs into, each with its own option.
struct Limits {
    std::size_t maxMessage = 256;               // bytes of one message from a client
    unsigned keysPerSecond = 60;                // keys per second per client; the rest are dropped
    unsigned connectionsPerAddress = 32;        // open connections from one address (a page takes several)
    unsigned newMatchesPerAddress = 10;         // new matches one address may make a minute
    unsigned maxMatches = 2000;                 // matches at once
    std::chrono::seconds handshakeTimeout{10};  // from connecting to the first HELLO
    std::chrono::seconds idleTimeout{30};       // silence before a ping, and as long again for the answer
    std::chrono::seconds rejoinTime{300};       // a seat is kept this long for its player to come back
    std::chrono::seconds matchIdleTime{1800};   // a match without a key ends
    std::chrono::seconds writeTimeout{20};      // a picture not taken in this long closes the connection
};

struct Options {
    std::string host = "127.0.0.1";
    std::uint16_t port = 8080;
    std::string webDir;        // empty: no page, only the WebSocket endpoint
    std::string matchProgram;  // the match process's program
    std::string fixedTime;     // HH:MM:SS.hh: every match reads this time of day (for tests)
    unsigned threads = 0;      // threads moving keys and pictures; 0: one per core, at most 16
    Limits limits;
};

// Serves until SIGTERM or SIGINT; returns the exit code. Writes one line on stderr per match event and
// "listening on HOST:PORT" once the port is open.
int Run(const Options& options);

}  // namespace server
