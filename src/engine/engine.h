// The computer opponent: a freestyle five-in-a-row engine that takes a board and the player to move and
// returns a cell. It knows nothing of the game around it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "engine/position.h"

namespace engine {

inline constexpr int kHighestLevel = 4;

struct Settings {
    int level = 2;                        // 1 helppo, 2 normaali, 3 vaikea, 4 mestari
    std::uint64_t seed = 0;               // the same seed and position give the same move
    std::chrono::milliseconds budget{0};  // 0: the level's own limit
    // False: no time cap at all, only the level's counts, so that a match between levels plays the same
    // however slow or loaded the machine is.
    bool capped = true;
    // Search threads: 0 for the level's own (level 4 takes every core, the others one). Only a single
    // thread under a count of positions repeats its games.
    int threads = 0;
    // The transposition table's size at most, in bytes; 0 for the level's own.
    std::uint64_t memory = 0;
};

// What a search did, for the tools that measure it.
struct Report {
    std::uint64_t nodes = 0;  // positions visited by every search of the move, on all threads
    int depth = 0;            // the main search's deepest finished iteration
};

// The move for `player` (1 or 2) in `position` under freestyle rules (five or more in a row wins, lines do
// not wrap). Returns early with its best move so far once *stop becomes true. Thread-safe: keeps no globals.
// When `report` is given it is filled in.
Move ChooseMove(const Position& position, int player, const Settings& settings, const std::atomic<bool>* stop = nullptr,
                Report* report = nullptr);

}  // namespace engine
