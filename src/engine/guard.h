// The guard against the other side's wins by threats, which levels 3 and 4 keep to before their main search;
// apart from the engine's interface so that it can be tried on its own.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/board.h"
#include "engine/limits.h"

namespace engine {

// Candidate moves for `player` that leave the other side no win by fours (and, with `threes`, none by threes
// either); empty when none does. With threes only the 24 likeliest cells are tried, each within its share of
// the positions. The board is left as it was; the positions visited are added to *nodes.
std::vector<int> Guard(Board& board, int player, bool threes, const Limits& limits, std::uint64_t* nodes = nullptr);

}  // namespace engine
