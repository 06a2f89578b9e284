// Alpha-beta search (principal variation search with iterative deepening, a transposition table and
// killer and history move ordering) over the engine's board, on one thread or several that share the table.
#pragma once

#include <cstdint>

#include "engine/board.h"
#include "engine/limits.h"

namespace engine {

// How the search chooses beside its limits.
struct SearchOptions {
    int width = 12;      // candidate moves tried below the root
    int rootWidth = 24;  // candidate moves tried at the root
    int noise = 0;       // evaluation noise, 0..noise, drawn from the seed
    std::uint64_t seed = 0;
    int tableBits = 18;  // the transposition table has 2^tableBits entries
    int threads = 1;     // helpers beside the first search fill the table for it (its limits.nodes bind it only)
};

struct SearchResult {
    int move = -1;  // board index, or -1 when the board is full
    int score = 0;
    int depth = 0;            // the deepest iteration that finished
    std::uint64_t nodes = 0;  // on every thread
};

inline constexpr int kWin = 30000;  // a win now; a win in n plies scores kWin - n

// The best move for `player` on the board, among `restrict` cells when count > 0, iterating up to
// limits.depth plies. With one thread the same board and options give the same answer.
SearchResult Search(Board& board, int player, const Limits& limits, const SearchOptions& options,
                    const int* restrict = nullptr, int count = 0);

}  // namespace engine
