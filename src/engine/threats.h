// Threat-space search: wins by continuous fours (VCF) and by threes and fours (VCT).
#pragma once

#include "engine/board.h"
#include "engine/limits.h"

namespace engine {

// A first move of a sure win for `attacker`, who is to move, within limits.depth attacking moves, or -1.
// The board is left as it was.
int FindVcf(Board& board, int attacker, const Limits& limits);
int FindVct(Board& board, int attacker, const Limits& limits);

}  // namespace engine
