// Threat-space search: wins by continuous fours (VCF) and by threes and fours (VCT).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "engine/board.h"

namespace engine {

struct ThreatLimits {
    int depth = 0;            // the attacker's moves, at most
    std::uint64_t nodes = 0;  // positions visited, at most; 0 for no limit
    const std::atomic<bool>* stop = nullptr;
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
};

// A first move of a sure win for `attacker`, who is to move, or -1. The board is left as it was.
int FindVcf(Board& board, int attacker, const ThreatLimits& limits);
int FindVct(Board& board, int attacker, const ThreatLimits& limits);

// The cells where `player`'s stone makes a four on some line (fours, open fours and fives), as board indices.
int FourMoves(const Board& board, int player, int* out, int capacity);

}  // namespace engine
