// The computer opponent: a freestyle five-in-a-row engine that takes a board and the player to move and
// returns a cell. It knows nothing of the game around it.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>

namespace engine {

inline constexpr int kMaxSide = 30;  // boards up to 30 x 30, rectangular allowed
struct Position {                    // cells[y * width + x]: 0 empty, 1 player 1, 2 player 2
    int width = 0, height = 0;
    std::array<std::uint8_t, kMaxSide * kMaxSide> cells{};
};
struct Move {
    int x = -1, y = -1;
};  // 0-based; x = -1 when there is no legal move
struct Settings {
    int level = 2;                        // 1 helppo, 2 normaali, 3 vaikea
    std::uint64_t seed = 0;               // the same seed and position give the same move
    std::chrono::milliseconds budget{0};  // 0: the level's own limit
};

// The move for `player` (1 or 2) in `position` under freestyle rules (five or more in a row wins, lines do
// not wrap). Returns early with its best move so far once *stop becomes true. Thread-safe: keeps no globals.
Move ChooseMove(const Position& position, int player, const Settings& settings,
                const std::atomic<bool>* stop = nullptr);

}  // namespace engine
