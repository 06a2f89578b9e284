// The server's log on stderr: one line per event, whichever thread writes it.
#pragma once

#include <cstdio>
#include <string>

#include "net/protocol.h"

namespace server {

// Writes "viivaruutu-server: " and the formatted line, whole.
void Log(const char* format, auto... args) {
    flockfile(stderr);  // one line at a time from every thread
    std::fprintf(stderr, "viivaruutu-server: ");
    std::fprintf(stderr, format, args...);
    std::fputc('\n', stderr);
    funlockfile(stderr);
}

// The first digits of a room code name the match in the log; the whole code is the way in.
inline std::string Short(const net::RoomCode& room) { return std::string(room.data(), 8); }

}  // namespace server
