#include "engine/engine.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <thread>
#include <vector>

#include "engine/board.h"
#include "engine/guard.h"
#include "engine/mix.h"
#include "engine/search.h"
#include "engine/threats.h"

namespace engine {

namespace {

using Clock = std::chrono::steady_clock;

// What each level may do. Its own limits are counted in positions, so that a seed and a position always
// give the same move; the time cap only guards a slow machine.
struct Level {
    int depth;             // plies of the main search
    std::uint64_t nodes;   // positions of the main search (of its first thread)
    int width, rootWidth;  // candidate moves below the root and at it
    int noise;             // evaluation noise
    int vcfDepth;          // own fours looked for at the root (0: none)
    std::uint64_t vcfNodes;
    int vctDepth;  // own threes and fours looked for at the root (0: none)
    std::uint64_t vctNodes;
    bool guardVcf;  // keeps only moves that leave the other side no win by fours
    bool guardVct;  // and, when it has one by threes, only moves that leave it none
    int tableBits;
    std::chrono::milliseconds cap;  // time limit on a slow machine
};

// clang-format off
constexpr Level kLevels[kHighestLevel] = {
//   depth  nodes    width root noise  vcf  nodes    vct  nodes    guards        table cap
    {1,     3000,    8,    12,  800,   0,   0,       0,   0,       false, false, 12,   std::chrono::milliseconds(200)},
    {2,     4000,    8,    12,  150,   4,   5000,    0,   0,       false, false, 16,   std::chrono::milliseconds(1000)},
    {12,    800000,  12,   24,  10,    12,  200000,  6,   150000,  true,  true,  20,   std::chrono::milliseconds(3000)},
    {16,    1500000, 12,   24,  10,    14,  400000,  6,   200000,  true,  true,  22,   std::chrono::milliseconds(3000)},
};
// clang-format on

Move ToMove(const Board& board, int index) {
    if (index < 0) return Move{};
    return Move{board.X(index), board.Y(index)};
}

// How often the beginner slips, in thousandths: it leaves their four open, or looks at its own shapes alone.
constexpr int kMissFour = 150;
constexpr int kOwnShapesOnly = 350;

// True in `perMille` thousandths of the seeds, a different draw for each `salt`.
bool Slips(std::uint64_t seed, std::uint64_t salt, int perMille) {
    return static_cast<int>(Mix(seed ^ (salt * kGoldenGamma)) % 1000) < perMille;
}

// The beginner's move: no search, its own shapes worth twice the other side's, which at times it does not
// see at all, and a wide spread of chance. Its own five it never misses (the caller has seen to that).
int Beginner(const Board& board, int player, std::uint64_t seed) {
    const int other = Other(player);
    const bool blind = Slips(seed, 2, kOwnShapesOnly);
    int best = -100000, bestCell = -1;
    const int* cells = board.Cells();
    for (int i = 0; i < board.CellCount(); ++i) {
        const int cell = cells[i];
        if (!board.Empty(cell)) continue;
        int score =
            board.Near(cell) == 0 ? -1000 : 2 * board.Value(cell, player) + (blind ? 0 : board.Value(cell, other));
        score += static_cast<int>(Scramble(seed ^ (static_cast<std::uint64_t>(cell) * kGoldenGamma)) % 60);
        if (score > best) {
            best = score;
            bestCell = cell;
        }
    }
    return bestCell;
}

// The move of a level on a board with stones.
Move Decide(Board& board, int player, const Settings& settings, const Level& level, const std::atomic<bool>* stop,
            Report& report) {
    const int other = Other(player);
    const bool timed = settings.budget.count() > 0;
    // With a clock of its own a searching level counts no positions; the others keep their counts.
    const bool open = timed && settings.level >= 3;
    // The threat searches and the guard may each take a quarter of the time; the main search has the rest.
    const Clock::time_point start = Clock::now();
    const Clock::duration allowed = timed             ? Clock::duration(settings.budget)
                                    : settings.capped ? Clock::duration(level.cap)
                                                      : Clock::duration(std::chrono::hours(24));
    const auto quarter = [&](int n) { return start + allowed * n / 4; };

    // Sure things first: a five, their five point, an open four.
    switch (board.Judge(player)) {
        case Outlook::kFive:
            return ToMove(board, board.Find(player, kCellFive));
        case Outlook::kLost:
        case Outlook::kBlock:
            if (settings.level <= 1 && Slips(settings.seed, 1, kMissFour)) break;
            return ToMove(board, board.Find(other, kCellFive));
        case Outlook::kOpenFour:
            return ToMove(board, board.Find(player, kCellOpenFour));
        case Outlook::kOpen:
            break;
    }
    if (settings.level <= 1) return ToMove(board, Beginner(board, player, settings.seed));
    const bool threatened = board.Count(other, kCellOpenFour) > 0;

    const std::uint64_t scale = open ? 4 : 1;
    if (level.vcfDepth > 0) {
        const int win =
            FindVcf(board, player, Limits{level.vcfDepth, level.vcfNodes * scale, stop, quarter(1)}, &report.nodes);
        if (win >= 0) return ToMove(board, win);
    }
    if (level.vctDepth > 0) {
        const int win =
            FindVct(board, player, Limits{level.vctDepth, level.vctNodes * scale, stop, quarter(2)}, &report.nodes);
        if (win >= 0) return ToMove(board, win);
    }
    std::vector<int> safe;
    // Their win by threes is looked for as long as our own; the guard's cells share six times that.
    const Limits theirs{level.vctDepth, level.vctNodes * scale, stop, quarter(3)};
    if (level.guardVcf && !threatened &&
        FindVcf(board, other, Limits{level.vcfDepth, level.vcfNodes, stop, quarter(3)}, &report.nodes) >= 0)
        safe =
            Guard(board, player, false, Limits{level.vcfDepth, level.vcfNodes / 10, stop, quarter(3)}, &report.nodes);
    else if (level.guardVct && !threatened && FindVct(board, other, theirs, &report.nodes) >= 0)
        safe = Guard(board, player, true, Limits{level.vctDepth, level.vctNodes * 6 * scale, stop, quarter(3)},
                     &report.nodes);

    const Limits limits{open ? 30 : level.depth, open ? 0 : level.nodes, stop, quarter(4)};
    SearchOptions options;
    options.width = level.width;
    options.rootWidth = level.rootWidth;
    options.noise = level.noise;
    options.seed = settings.seed;
    options.tableBits = level.tableBits;
    // A table of 2^bits entries of 16 bytes each, no larger than the memory given.
    while (settings.memory > 0 && options.tableBits > 10 && (std::uint64_t{16} << options.tableBits) > settings.memory)
        --options.tableBits;
    options.threads = settings.threads > 0 ? settings.threads
                      : settings.level >= kHighestLevel
                          ? std::max(1, static_cast<int>(std::thread::hardware_concurrency()))
                          : 1;
    const SearchResult result = Search(board, player, limits, options, safe.data(), static_cast<int>(safe.size()));
    report.nodes += result.nodes;
    report.depth = result.depth;
    return ToMove(board, result.move);
}

}  // namespace

Move ChooseMove(const Position& position, int player, const Settings& settings, const std::atomic<bool>* stop,
                Report* report) {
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

    const Level& level = kLevels[std::clamp(settings.level, 1, kHighestLevel) - 1];
    Report done;
    const Move move = Decide(*board, player, settings, level, stop, done);
    if (report != nullptr) *report = done;
    return move;
}

}  // namespace engine
