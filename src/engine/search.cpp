#include "engine/search.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <memory>
#include <thread>
#include <vector>

#include "engine/mix.h"

namespace engine {

namespace {

constexpr int kMaxPly = 64;
constexpr int kInfinity = kWin + 1;
constexpr int kWinBound = kWin - 1000;  // scores beyond this are wins or losses in a number of plies

// What a won attack past the horizon adds to a quiet position's score.
constexpr int kFourThreeBonus = 2000;
constexpr int kThreeThreeBonus = 800;

enum Bound : std::uint8_t { kExact, kLower, kUpper };

struct Entry {
    std::int16_t move = -1;
    std::int16_t score = 0;
    std::int8_t depth = -1;
    Bound bound = kExact;
};

// The transposition table, shared by the threads of a search without locks: each entry is two words, the
// key mixed with the data and the data, so that a torn entry (one thread's key, another's data) reads as a
// miss rather than as a wrong hit.
class Table {
  public:
    explicit Table(int bits) : slots_(std::size_t{2} << bits), mask_((std::uint64_t{1} << bits) - 1) {}

    bool Probe(std::uint64_t key, Entry& out) const {
        const std::size_t at = static_cast<std::size_t>(key & mask_) * 2;
        const std::uint64_t mixed = slots_[at].load(std::memory_order_relaxed);
        const std::uint64_t data = slots_[at + 1].load(std::memory_order_relaxed);
        if ((mixed ^ data) != key || data == 0) return false;
        out.move = static_cast<std::int16_t>(static_cast<std::uint16_t>(data));
        out.score = static_cast<std::int16_t>(static_cast<std::uint16_t>(data >> 16));
        out.depth = static_cast<std::int8_t>(static_cast<std::uint8_t>(data >> 32));
        out.bound = static_cast<Bound>((data >> 40) & 3);
        return true;
    }

    void Store(std::uint64_t key, const Entry& entry) {
        const std::size_t at = static_cast<std::size_t>(key & mask_) * 2;
        // Bit 42 marks a written entry, so that an empty slot never matches a key of 0.
        const std::uint64_t data = std::uint64_t{static_cast<std::uint16_t>(entry.move)} |
                                   std::uint64_t{static_cast<std::uint16_t>(entry.score)} << 16 |
                                   std::uint64_t{static_cast<std::uint8_t>(entry.depth)} << 32 |
                                   std::uint64_t{entry.bound} << 40 | std::uint64_t{1} << 42;
        slots_[at].store(key ^ data, std::memory_order_relaxed);
        slots_[at + 1].store(data, std::memory_order_relaxed);
    }

  private:
    std::vector<std::atomic<std::uint64_t>> slots_;
    std::uint64_t mask_;
};

// Win and loss scores are stored relative to the node, so that they read the same from any ply.
int ToTable(int score, int ply) {
    if (score > kWinBound) return score + ply;
    if (score < -kWinBound) return score - ply;
    return score;
}
int FromTable(int score, int ply) {
    if (score > kWinBound) return score - ply;
    if (score < -kWinBound) return score + ply;
    return score;
}

struct Scored {
    int move;
    int key;
};

class Searcher {
  public:
    Searcher(Board& board, const Limits& limits, const SearchOptions& options, Table& table)
        : board_(board), depth_(limits.depth), meter_(limits), options_(options), table_(table) {}

    // Iterates from `first` plies up; a helper thread starts deeper than the first thread, so that the
    // threads spread over the depths and fill the table for one another.
    SearchResult Run(int player, const int* restrict, int count, int first = 1) {
        SearchResult result;
        std::vector<int> root = RootMoves(player, restrict, count);
        if (root.empty()) return result;
        result.move = root[0];
        if (root.size() == 1) return result;
        for (int depth = std::min(first, depth_); depth <= depth_; ++depth) {
            int best = -kInfinity, bestMove = root[0];
            int alpha = -kInfinity;
            for (std::size_t i = 0; i < root.size(); ++i) {
                const int move = root[i];
                board_.Place(move, player);
                int score;
                if (i == 0) {
                    score = -Node(Other(player), depth - 1, -kInfinity, -alpha, 1);
                } else {
                    score = -Node(Other(player), depth - 1, -alpha - 1, -alpha, 1);
                    if (score > alpha && !meter_.WasStopped())
                        score = -Node(Other(player), depth - 1, -kInfinity, -alpha, 1);
                }
                board_.Remove(move);
                if (meter_.WasStopped()) break;
                if (score > best) {
                    best = score;
                    bestMove = move;
                }
                alpha = std::max(alpha, score);
            }
            if (meter_.WasStopped()) {
                // A partial iteration still counts: it searched the old best first, and the rest in full.
                if (best > -kInfinity) result.move = bestMove;
                break;
            }
            result.move = bestMove;
            result.score = best;
            result.depth = depth;
            // The best move leads the next iteration.
            std::rotate(root.begin(), std::find(root.begin(), root.end(), bestMove),
                        std::find(root.begin(), root.end(), bestMove) + 1);
            if (best > kWinBound || best < -kWinBound) break;
        }
        result.nodes = meter_.Nodes();
        return result;
    }

  private:
    int Evaluate(int player) {
        const int own = board_.ValueSum(player), theirs = board_.ValueSum(Other(player));
        int score = own - theirs + 30;  // the side to move has the next stone
        score += Initiative(player);
        if (options_.noise > 0)
            score += static_cast<int>(Scramble(board_.Hash() ^ options_.seed) %
                                      static_cast<std::uint64_t>(options_.noise + 1));
        return std::clamp(score, -kWinBound + 1, kWinBound - 1);
    }

    // What the next stone wins at a quiet position: a four-three of the side to move, or a double three
    // while the other side has no four to answer with and no open three to make a four of, wins by force
    // but lies past the search's horizon.
    int Initiative(int player) const {
        const int other = Other(player);
        if (board_.Count(other, kCellFour) + board_.Count(other, kCellFourThree) > 0) return 0;
        if (board_.Count(player, kCellFourThree) > 0) return kFourThreeBonus;
        if (board_.Count(player, kCellThreeThree) > 0 && board_.Count(other, kCellOpenFour) == 0)
            return kThreeThreeBonus;
        return 0;
    }

    // What a cell is worth to try first: its own shape, then blocking theirs.
    int Priority(int cell, int player) const {
        const int own = board_.Value(cell, player), theirs = board_.Value(cell, Other(player));
        return own + theirs * 4 / 5;
    }

    // The moves worth searching for `player`, best first; empty when the board is full.
    int Generate(int player, std::array<Scored, Board::kCells>& out, int width, int hint) {
        int n = 0;
        const int other = Other(player);
        int block = -1;
        if (board_.Count(other, kCellFive) > 0) {
            block = board_.Find(other, kCellFive);
            out[0] = Scored{block, 0};
            return 1;
        }
        const bool threatened = board_.Count(other, kCellOpenFour) > 0;
        // Unless threatened, only the best `width` are kept, in order, as the cells are looked at.
        const int keep = threatened ? Board::kCells : width;
        const auto before = [](const Scored& a, const Scored& b) {
            return a.key != b.key ? a.key > b.key : a.move < b.move;
        };
        int seen = 0;
        const std::int16_t* candidates = board_.Candidates();
        for (int i = 0; i < board_.CandidateCount(); ++i) {
            const int cell = candidates[i];
            // Against an open four to come: our fours, or the cells that stop theirs.
            if (threatened && board_.BestLine(cell, player) < kFour && board_.BestLine(cell, other) < kFour) continue;
            ++seen;
            int key = Priority(cell, player) * 16 + std::min(history_[static_cast<std::size_t>(cell)], 255);
            if (cell == hint) key += 1 << 24;
            const Scored scored{cell, key};
            if (n == keep && !before(scored, out[static_cast<std::size_t>(n - 1)])) continue;
            int at = n < keep ? n++ : n - 1;
            for (; at > 0 && before(scored, out[static_cast<std::size_t>(at - 1)]); --at)
                out[static_cast<std::size_t>(at)] = out[static_cast<std::size_t>(at - 1)];
            out[static_cast<std::size_t>(at)] = scored;
        }
        if (seen == 0) {
            // Nothing near a stone: the empty board.
            const Board::Span all = board_.Around(kMaxSide);
            for (int y = all.y0; y <= all.y1; ++y)
                for (int x = all.x0; x <= all.x1; ++x)
                    if (board_.Empty(board_.Index(x, y))) {
                        out[0] = Scored{board_.Index(x, y), 0};
                        return 1;
                    }
            return 0;
        }
        return n;
    }

    std::vector<int> RootMoves(int player, const int* restrict, int count) {
        std::vector<int> moves;
        if (count > 0) {
            std::vector<Scored> scored;
            for (int i = 0; i < count; ++i) scored.push_back(Scored{restrict[i], Priority(restrict[i], player)});
            std::stable_sort(scored.begin(), scored.end(),
                             [](const Scored& a, const Scored& b) { return a.key > b.key; });
            for (const Scored& s : scored) moves.push_back(s.move);
            return moves;
        }
        std::array<Scored, Board::kCells> list;
        const int n = Generate(player, list, options_.rootWidth, -1);
        for (int i = 0; i < n; ++i) moves.push_back(list[static_cast<std::size_t>(i)].move);
        return moves;
    }

    int Node(int player, int depth, int alpha, int beta, int ply) {
        meter_.Visit();
        const int other = Other(player);
        const Outlook outlook = board_.Judge(player);
        if (outlook == Outlook::kFive) return kWin - ply;
        if (outlook == Outlook::kLost) return -(kWin - ply - 1);
        if (outlook == Outlook::kOpenFour) return kWin - ply - 2;
        if (board_.Full()) return 0;
        if (ply >= kMaxPly - 1 || meter_.Stopped()) return Evaluate(player);
        if (depth <= 0) {
            if (outlook == Outlook::kOpen) return Evaluate(player);
            depth = 1;  // a four is answered before the position is judged
        }

        Entry entry;
        int hint = -1;
        if (table_.Probe(board_.Hash(), entry)) {
            hint = entry.move;
            if (entry.depth >= depth) {
                const int score = FromTable(entry.score, ply);
                if (entry.bound == kExact) return score;
                if (entry.bound == kLower && score >= beta) return score;
                if (entry.bound == kUpper && score <= alpha) return score;
            }
        }

        std::array<Scored, Board::kCells> moves;
        const int n = Generate(player, moves, options_.width, hint);
        if (n == 0) return 0;
        const std::size_t k = static_cast<std::size_t>(ply);
        // Killers go right after the table's move.
        for (int slot = 0, placed = hint >= 0 ? 1 : 0; slot < 2; ++slot) {
            const int killer = killers_[k][static_cast<std::size_t>(slot)];
            for (int i = placed; i < n; ++i) {
                if (moves[static_cast<std::size_t>(i)].move == killer) {
                    std::rotate(moves.begin() + placed, moves.begin() + i, moves.begin() + i + 1);
                    ++placed;
                    break;
                }
            }
        }
        const int forcedDepth = (n == 1) ? depth : depth - 1;  // a forced reply costs no depth
        const int start = alpha;
        int best = -kInfinity, bestMove = moves[0].move;
        for (int i = 0; i < n; ++i) {
            const int move = moves[static_cast<std::size_t>(i)].move;
            board_.Place(move, player);
            int score;
            if (i == 0) {
                score = -Node(other, forcedDepth, -beta, -alpha, ply + 1);
            } else {
                score = -Node(other, forcedDepth, -alpha - 1, -alpha, ply + 1);
                if (score > alpha && score < beta && !meter_.WasStopped())
                    score = -Node(other, forcedDepth, -beta, -alpha, ply + 1);
            }
            board_.Remove(move);
            if (meter_.WasStopped()) return best > -kInfinity ? best : score;
            if (score > best) {
                best = score;
                bestMove = move;
            }
            if (score > alpha) alpha = score;
            if (alpha >= beta) {
                if (killers_[k][0] != move) {
                    killers_[k][1] = killers_[k][0];
                    killers_[k][0] = move;
                }
                history_[static_cast<std::size_t>(move)] += depth;
                break;
            }
        }
        entry.move = static_cast<std::int16_t>(bestMove);
        entry.score = static_cast<std::int16_t>(ToTable(best, ply));
        entry.depth = static_cast<std::int8_t>(depth);
        entry.bound = best >= beta ? kLower : (best > start ? kExact : kUpper);
        table_.Store(board_.Hash(), entry);
        return best;
    }

    Board& board_;
    int depth_;
    Meter meter_;
    SearchOptions options_;
    Table& table_;
    std::array<std::array<int, 2>, kMaxPly> killers_{};
    std::array<int, Board::kCells> history_{};
};

}  // namespace

SearchResult Search(Board& board, int player, const Limits& limits, const SearchOptions& options, const int* restrict,
                    int count) {
    Table table(options.tableBits);
    const int helpers = std::max(options.threads, 1) - 1;
    // The helpers stop when the first thread does, or at the search's own stop and deadline.
    std::atomic<bool> done{false};
    std::atomic<std::uint64_t> helperNodes{0};
    std::vector<std::unique_ptr<Board>> boards;
    std::vector<std::thread> threads;
    for (int i = 0; i < helpers; ++i) {
        boards.push_back(std::make_unique<Board>(board));
        Limits own = limits;
        own.nodes = 0;
        own.stop = &done;
        threads.emplace_back([&, own, i, copy = boards.back().get()] {
            if (limits.stop != nullptr && limits.stop->load()) return;
            auto searcher = std::make_unique<Searcher>(*copy, own, options, table);
            helperNodes += searcher->Run(player, restrict, count, 2 + i % 3).nodes;
        });
    }
    auto searcher = std::make_unique<Searcher>(board, limits, options, table);
    SearchResult result = searcher->Run(player, restrict, count);
    done = true;
    for (std::thread& thread : threads) thread.join();
    result.nodes += helperNodes.load();
    return result;
}

}  // namespace engine
