// The server's log on stderr: one line per event, whichever thread writes it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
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

// Lets one kind of line through at most once a second, from whichever thread, so that a flood shows in the
// log without filling it; counts the lines held back meanwhile.
class Throttle {
  public:
    // Whether the line may be written now; held is then how many were held back since the last one.
    bool Pass(std::uint64_t& held) {
        const std::int64_t now =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count();
        std::int64_t next = next_.load();
        if (now < next || !next_.compare_exchange_strong(next, now + 1000)) {
            ++held_;
            return false;
        }
        held = held_.exchange(0);
        return true;
    }

  private:
    std::atomic<std::int64_t> next_{0};
    std::atomic<std::uint64_t> held_{0};
};

// The first digits of a room code name the match in the log; the whole code is the way in.
inline std::string Short(const net::RoomCode& room) { return std::string(room.data(), 8); }

}  // namespace server
