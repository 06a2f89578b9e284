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
#include <unordered_map>
#include <utility>

#include "server/codes.h"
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
    // Admits a new match of the address at the shard at the time now, or says why not.
    bool AddMatch(const std::string& address, const std::string& room, Shard& shard, Reason& why,
                  Clock::time_point now = Clock::now());
    // Admits a match made again from its log at the shard, whoever made it; false when it is there already
    // (on another of the server's threads, which a player must reach) or the server is stopping.
    bool AddResumed(const std::string& room, Shard& shard, Reason& why);
    // The room's match has ended, or never started.
    void RemoveMatch(const std::string& room);
    // The shard a room's match lives on, if it is still there.
    Shard* FindRoom(const std::string& room);
    // Admits nothing more; the number of matches at that moment, or nothing when it was stopping already.
    std::optional<std::size_t> Stop();
    // Whether Stop has been called.
    bool Stopping();
    // The matches being played, and the connections open.
    std::size_t Matches();
    std::size_t Connections();
    // The addresses the tables hold: those with connections open or matches made within the last minute.
    std::size_t Addresses();

  private:
    const Limits limits_;
    std::mutex lock_;
    std::map<std::string, Shard*> rooms_;          // where each match lives
    std::map<std::string, unsigned> connections_;  // open connections by address
    // The matches made within the last minute, oldest first, and how many of them each address made: an
    // address is forgotten with its last match's minute.
    std::deque<std::pair<Clock::time_point, std::string>> recentMatches_;
    std::unordered_map<std::string, unsigned> newMatches_;
    std::uint64_t refused_ = 0;
    std::size_t open_ = 0;  // connections, from every address
    bool stopping_ = false;
};

}  // namespace server
