// What the server is told at start: where it listens, what it serves, and every limit a client runs into.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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
    // Where /metrics and /healthz are served to anyone who reaches them, and then only there; an empty
    // host: on the main address, to clients on this machine that no proxy passed on.
    std::string metricsHost;
    std::uint16_t metricsPort = 0;
    // The origins whose pages may open a WebSocket, as NormalOrigin writes them; none: the server's own.
    std::vector<std::string> origins;
    Limits limits;
    // Where the matches' logs are kept: an SQLite file or a postgresql:// URI; empty: nowhere, and a match ends
    // with its process.
    std::string database;
    unsigned keepDays = 30;  // a finished match's log is kept this long for its replay
    // How long a server's claim on a match lasts in a shared store unless it renews it (a third of it later):
    // the time another server waits before it takes over the matches of a server that is gone.
    std::chrono::seconds lease{6};
    std::string version;  // the programs' version, kept with each match
};

}  // namespace server
