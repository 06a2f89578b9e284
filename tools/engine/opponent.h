// The test opponent: a one-ply player that scores each cell by the shapes it makes and blocks, and takes
// the best. The engine's levels are measured against it.
#pragma once

#include <cstdint>

#include "engine/engine.h"

namespace opponent {

// The best-scoring cell for `player`; ties go by the seed. x = -1 when the board is full.
engine::Move ChooseMove(const engine::Position& position, int player, std::uint64_t seed);

}  // namespace opponent
