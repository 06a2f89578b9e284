// Threat-space search: wins by continuous fours (VCF) and by threes and fours (VCT).
#pragma once

#include <cstdint>

#include "engine/board.h"
#include "engine/limits.h"

namespace engine {

// A first move of a sure win for `attacker`, who is to move, within limits.depth attacking moves, or -1.
// The board is left as it was; the positions visited are added to *nodes when it is given.
int FindVcf(Board& board, int attacker, const Limits& limits, std::uint64_t* nodes = nullptr);
int FindVct(Board& board, int attacker, const Limits& limits, std::uint64_t* nodes = nullptr);

}  // namespace engine
