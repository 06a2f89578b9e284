// The limits that span the server's threads, under one lock: the open connections and the new matches of
// each address, the number of matches, where each match lives, and whether the server is stopping.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "server/options.h"
#include "server/shard.h"

namespace server {

class Admission {
  public:
    explicit Admission(const Limits& limits) : limits_(limits) {}

    enum class Verdict : std::uint8_t { Admitted, Refused, Stopping };
    // Counts a new connection from the address, unless it has too many open or the server is stopping.
    Verdict Connect(const std::string& address);
    // A connection that Connect admitted has closed.
    void Disconnected(const std::string& address);
    // Admits a new match of the address at the shard, or says why not.
    bool AddMatch(const std::string& address, const std::string& room, Shard& shard, std::string& why);
    // The room's match has ended, or never started.
    void RemoveMatch(const std::string& room);
    // The shard a room's match lives on, if it is still there.
    Shard* FindRoom(const std::string& room);
    // Admits nothing more; the number of matches at that moment, or nothing when it was stopping already.
    std::optional<std::size_t> Stop();
    // Whether Stop has been called.
    bool Stopping();

  private:
    const Limits limits_;
    std::mutex lock_;
    std::map<std::string, Shard*> rooms_;          // where each match lives
    std::map<std::string, unsigned> connections_;  // open connections by address
    std::map<std::string, std::deque<Clock::time_point>> newMatches_;
    std::uint64_t refused_ = 0;
    bool stopping_ = false;
};

}  // namespace server
