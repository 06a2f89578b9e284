// How far a search may go (the main search and the threat searches alike), and its count of positions
// against that.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace engine {

struct Limits {
    int depth = 1;            // the main search's plies, or a threat search's attacking moves, at most
    std::uint64_t nodes = 0;  // positions visited, at most; 0 for no limit
    const std::atomic<bool>* stop = nullptr;
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
};

// The positions a search has visited, and whether it must stop: once it must, it stays stopped.
class Meter {
  public:
    explicit Meter(const Limits& limits) : limits_(limits) {}

    // Counts one more position.
    void Visit() { ++nodes_; }
    std::uint64_t Nodes() const { return nodes_; }

    // True once the positions reach their limit (looked at every time), or once the stop flag is up or the
    // deadline past (looked at every 256 positions from the first on, as a search may start past its deadline).
    bool Stopped() {
        if (stopped_) return true;
        if (limits_.nodes != 0 && nodes_ >= limits_.nodes) stopped_ = true;
        if ((nodes_ & 255) == 1) {
            if (limits_.stop != nullptr && limits_.stop->load(std::memory_order_relaxed)) stopped_ = true;
            if (limits_.deadline != std::chrono::steady_clock::time_point::max() &&
                std::chrono::steady_clock::now() >= limits_.deadline)
                stopped_ = true;
        }
        return stopped_;
    }
    // Whether Stopped() has said so, without looking again.
    bool WasStopped() const { return stopped_; }

  private:
    Limits limits_;
    std::uint64_t nodes_ = 0;
    bool stopped_ = false;
};

}  // namespace engine
