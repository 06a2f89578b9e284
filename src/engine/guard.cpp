/*
 * Plays each candidate on the caller's own board, lets the threat searches look for a win by the
 * other side, and takes the stone back before trying the next.
 */
#include "engine/guard.h"

#include <algorithm>
#include <cstddef>

#include "engine/threats.h"

namespace engine {

std::vector<int> Guard(Board& board, int player, bool threes, const Limits& limits, std::uint64_t* nodes) {
    const int other = Other(player);
    std::vector<int> cells;
    const int* all = board.Cells();
    for (int i = 0; i < board.CellCount(); ++i)
        if (board.Empty(all[i]) && board.Near(all[i]) > 0) cells.push_back(all[i]);
    if (threes) {
        // Blocks of their shapes and our own threats first; the rest rarely stop a win by threes.
        const auto worth = [&](int cell) { return board.Value(cell, other) + board.Value(cell, player); };
        std::stable_sort(cells.begin(), cells.end(), [&](int a, int b) { return worth(a) > worth(b); });
        constexpr std::size_t kMost = 24;
        if (cells.size() > kMost) cells.resize(kMost);
    }
    Limits each = limits;
    // The total is split evenly: 900000 positions over 24 cells give 37501 each. The added 1 keeps
    // a share from rounding down to 0, which Meter reads as no limit.
    if (threes) each.nodes = limits.nodes / std::max<std::uint64_t>(cells.size(), 1) + 1;
    std::vector<int> keep;
    for (int cell : cells) {
        board.Place(cell, player);
        bool safe = FindVcf(board, other, each, nodes) < 0;
        if (safe && threes) safe = FindVct(board, other, each, nodes) < 0;
        board.Remove(cell);
        if (safe) keep.push_back(cell);
    }
    // With an empty list Search is unrestricted and generates its own root moves.
    return keep;
}

}  // namespace engine
