#include "engine/engine.h"

#include <cstddef>
#include <memory>
#include <vector>

#include "engine/board.h"
#include "engine/search.h"
#include "engine/threats.h"

namespace engine {

namespace {

using Clock = std::chrono::steady_clock;

// What each level may do. Its own limits are counted in positions, so that a seed and a position always
// give the same move; the time cap only guards a slow machine.
struct Level {
    int depth;             // plies of the main search
    std::uint64_t nodes;   // positions of the main search
    int width, rootWidth;  // candidate moves below the root and at it
    int noise;             // evaluation noise
    int vcfDepth;          // own fours looked for at the root (0: none)
    std::uint64_t vcfNodes;
    int vctDepth;  // own threes and fours looked for at the root (0: none)
    std::uint64_t vctNodes;
    bool guardVcf;  // keeps only moves that leave the other side no win by fours
    int tableBits;
    std::chrono::milliseconds cap;  // time limit on a slow machine
};

// clang-format off
constexpr Level kLevels[3] = {
//   depth  nodes    width root noise  vcf  nodes    vct  nodes    guard  table cap
    {1,     3000,    8,    12,  800,   0,   0,       0,   0,       false, 12,   std::chrono::milliseconds(200)},
    {6,     30000,   10,   20,  10,    6,   20000,   0,   0,       true,  18,   std::chrono::milliseconds(1000)},
    {12,    400000,  12,   24,  10,    12,  200000,  4,   60000,   true,  20,   std::chrono::milliseconds(3000)},
};
// clang-format on

Move ToMove(const Board& board, int index) {
    if (index < 0) return Move{};
    return Move{board.X(index), board.Y(index)};
}

// Candidate moves for `player` that leave `other` no win by fours; empty when none does.
std::vector<int> StopFours(Board& board, int player, const Limits& limits) {
    const int other = Other(player);
    std::vector<int> keep;
    const int* cells = board.Cells();
    for (int i = 0; i < board.CellCount(); ++i) {
        const int cell = cells[i];
        if (!board.Empty(cell) || board.Near(cell) == 0) continue;
        board.Place(cell, player);
        const bool safe = FindVcf(board, other, limits) < 0;
        board.Remove(cell);
        if (safe) keep.push_back(cell);
    }
    return keep;
}

}  // namespace

Move ChooseMove(const Position& position, int player, const Settings& settings, const std::atomic<bool>* stop) {
    const int w = position.width, h = position.height;
    if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide || (player != 1 && player != 2)) return Move{};
    auto board = std::make_unique<Board>(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::uint8_t stone = position.cells[static_cast<std::size_t>(y * w + x)];
            if (stone > 2) return Move{};
            if (stone != 0) board->Place(board->Index(x, y), stone);
        }
    }
    if (board->Full()) return Move{};
    if (board->Stones() == 0) return Move{w / 2, h / 2};

    const Level& level = kLevels[settings.level <= 1 ? 0 : settings.level >= 3 ? 2 : 1];
    const int other = Other(player);
    const bool timed = settings.budget.count() > 0;
    // With a clock of its own the strongest level counts no positions; the others keep their counts.
    const bool open = timed && settings.level >= 3;
    // The threat searches and the guard may each take a quarter of the time; the main search has the rest.
    const Clock::time_point start = Clock::now();
    const Clock::duration allowed = timed             ? Clock::duration(settings.budget)
                                    : settings.capped ? Clock::duration(level.cap)
                                                      : Clock::duration(std::chrono::hours(24));
    const auto quarter = [&](int n) { return start + allowed * n / 4; };

    // Sure things first: a five, their five point, an open four.
    switch (board->Judge(player)) {
        case Outlook::kFive:
            return ToMove(*board, board->Find(player, kCellFive));
        case Outlook::kLost:
        case Outlook::kBlock:
            return ToMove(*board, board->Find(other, kCellFive));
        case Outlook::kOpenFour:
            return ToMove(*board, board->Find(player, kCellOpenFour));
        case Outlook::kOpen:
            break;
    }
    const bool threatened = board->Count(other, kCellOpenFour) > 0;
    if (level.vcfDepth == 0 && !threatened && board->Count(player, kCellFourThree) > 0)
        return ToMove(*board, board->Find(player, kCellFourThree));

    const std::uint64_t scale = open ? 4 : 1;
    if (level.vcfDepth > 0) {
        const int win = FindVcf(*board, player, Limits{level.vcfDepth, level.vcfNodes * scale, stop, quarter(1)});
        if (win >= 0) return ToMove(*board, win);
    }
    if (level.vctDepth > 0) {
        const int win = FindVct(*board, player, Limits{level.vctDepth, level.vctNodes * scale, stop, quarter(2)});
        if (win >= 0) return ToMove(*board, win);
    }
    std::vector<int> safe;
    if (level.guardVcf && !threatened &&
        FindVcf(*board, other, Limits{level.vcfDepth, level.vcfNodes, stop, quarter(3)}) >= 0)
        safe = StopFours(*board, player, Limits{level.vcfDepth, level.vcfNodes / 10, stop, quarter(3)});

    const Limits limits{open ? 30 : level.depth, open ? 0 : level.nodes, stop, quarter(4)};
    SearchOptions options;
    options.width = level.width;
    options.rootWidth = level.rootWidth;
    options.noise = level.noise;
    options.seed = settings.seed;
    options.tableBits = level.tableBits;
    const SearchResult result = Search(*board, player, limits, options, safe.data(), static_cast<int>(safe.size()));
    return ToMove(*board, result.move);
}

}  // namespace engine
