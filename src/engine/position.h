// What the engine is given and gives back: a board of stones and a cell, shared by its interface and its
// own board so that neither has to include the other.
#pragma once

#include <array>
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

// The other one of players 1 and 2.
constexpr int Other(int player) { return 3 - player; }

}  // namespace engine
