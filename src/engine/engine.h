// The computer opponent: a freestyle five-in-a-row engine that takes a board and the player to move and
// returns a cell. It knows nothing of the game around it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "engine/position.h"

namespace engine {

struct Settings {
    int level = 2;                        // 1 helppo, 2 normaali, 3 vaikea
    std::uint64_t seed = 0;               // the same seed and position give the same move
    std::chrono::milliseconds budget{0};  // 0: the level's own limit
    // False: no time cap at all, only the level's counts, so that a match between levels plays the same
    // however slow or loaded the machine is.
    bool capped = true;
};

// The move for `player` (1 or 2) in `position` under freestyle rules (five or more in a row wins, lines do
// not wrap). Returns early with its best move so far once *stop becomes true. Thread-safe: keeps no globals.
Move ChooseMove(const Position& position, int player, const Settings& settings,
                const std::atomic<bool>* stop = nullptr);

}  // namespace engine
