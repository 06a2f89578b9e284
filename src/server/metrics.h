// What an operator's monitoring reads of the running server: counters any thread may add to, and their
// text in the Prometheus exposition format.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "server/shard.h"

namespace server {

class Metrics {
  public:
    // A WebSocket player has connected, or gone.
    void PlayerConnected() { ++players_; }
    void PlayerGone() { --players_; }
    // A match has been made.
    void MatchMade() { ++matchesMade_; }
    // A key or a click has gone on to its match, or was dropped for coming too fast.
    void Key() { ++keys_; }
    void KeyDropped() { ++keysDropped_; }
    // A picture has gone out to a player.
    void Picture() { ++pictures_; }
    // A connection, a match or a seat was refused, for the reason given (one of a fixed few).
    void Refused(std::string_view reason);
    // The time from a player's key to the next picture the player was sent.
    void KeyToPicture(Clock::duration took);
    // Every metric as Prometheus text; the figures only the server's tables know are passed in.
    std::string Text(std::size_t matches, std::size_t connections);

  private:
    static constexpr std::array<double, 11> kBounds = {0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                                       0.1,   0.25,   0.5,   1.0,  2.5};
    std::atomic<std::int64_t> players_{0};
    std::atomic<std::uint64_t> matchesMade_{0}, keys_{0}, keysDropped_{0}, pictures_{0};
    std::array<std::atomic<std::uint64_t>, kBounds.size() + 1> buckets_{};  // the last one: above every bound
    std::atomic<std::uint64_t> latencyMicros_{0};
    std::mutex lock_;
    std::map<std::string, std::uint64_t, std::less<>> refusals_;
};

}  // namespace server
