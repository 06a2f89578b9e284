// The server's log on stderr: one event a line, its name first and then key=value fields, so that an
// operator's tools (journald, grep, a logfmt parser) read every line the same way.
#pragma once

#include <atomic>
#include <chrono>
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "net/protocol.h"

namespace server {

// One key=value of an event: text, or a whole number. Keys are the server's own words; values may come
// from outside and are quoted and escaped when written.
struct Field {
    Field(std::string_view k, std::string_view v) : key(k), value(v) {}
    Field(std::string_view k, const char* v) : key(k), value(v) {}
    Field(std::string_view k, std::integral auto number) : key(k), value(std::to_string(number)) {}
    std::string_view key;
    std::string value;
};

// The event's line without the program's name: "event=NAME key=value ...", a value quoted with "..." when
// it is empty or holds a space, a quote, a backslash or '=', and every byte outside printable ASCII escaped.
std::string FormatEvent(std::string_view event, std::initializer_list<Field> fields);

// Writes "viivaruutu-server: " and the event's line on stderr, whole, whichever thread writes.
void Log(std::string_view event, std::initializer_list<Field> fields = {});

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
