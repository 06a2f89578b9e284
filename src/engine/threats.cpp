#include "engine/threats.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace engine {

namespace {

constexpr int kMaxList = Board::kCells;

int Other(int player) { return 3 - player; }

// Cells where `player` has at least `line` on some line, best first.
int Collect(const Board& board, int player, LineShape line, int* out, int capacity) {
    // A four on some line makes the cell a four at least, an open three a three at least.
    const CellShape least = line >= kFour ? kCellFour : kCellThree;
    int any = 0;
    for (int shape = least; shape < kCellShapes; ++shape) any += board.Count(player, static_cast<CellShape>(shape));
    if (any == 0) return 0;
    int n = 0;
    const Board::Span span = board.Around(4);
    for (int y = span.y0; y <= span.y1; ++y) {
        for (int x = span.x0; x <= span.x1 && n < capacity; ++x) {
            const int index = board.Index(x, y);
            if (board.Empty(index) && board.BestLine(index, player) >= line) out[n++] = index;
        }
    }
    std::sort(out, out + n, [&](int a, int b) {
        const int va = board.Shape(a, player) * 10000 + board.Value(a, player);
        const int vb = board.Shape(b, player) * 10000 + board.Value(b, player);
        return va != vb ? va > vb : a < b;
    });
    return n;
}

// The five points of `player`; returns how many and one of them in *first, looking near `last` first.
int FivePoints(const Board& board, int player, int last, int* first) {
    const int n = board.Count(player, kCellFive);
    if (n == 0) return 0;
    if (last >= 0) {
        for (int step : Board::kDirections) {
            for (int k = -4; k <= 4; ++k) {
                const int cell = last + k * step;
                if (k != 0 && board.Empty(cell) && board.Shape(cell, player) == kCellFive) {
                    *first = cell;
                    return n;
                }
            }
        }
    }
    *first = board.Find(player, kCellFive);
    return n;
}

class Threats {
  public:
    Threats(Board& board, int attacker, const ThreatLimits& limits)
        : board_(board), attacker_(attacker), defender_(Other(attacker)), limits_(limits) {}

    bool Stopped() {
        if (limits_.nodes != 0 && nodes_ >= limits_.nodes) return true;
        if ((nodes_ & 255) == 1) {  // from the first position on: a search may start past its deadline
            if (limits_.stop != nullptr && limits_.stop->load(std::memory_order_relaxed)) stopped_ = true;
            if (limits_.deadline != std::chrono::steady_clock::time_point::max() &&
                std::chrono::steady_clock::now() >= limits_.deadline)
                stopped_ = true;
        }
        return stopped_;
    }

    // Attacker to move; true when fours alone win within `depth` more fours.
    bool Vcf(int depth) {
        ++nodes_;
        if (board_.Count(attacker_, kCellFive) > 0) return true;
        int block = -1;
        const int theirs = FivePoints(board_, defender_, last_, &block);
        if (theirs >= 2) return false;
        if (theirs == 0 && board_.Count(attacker_, kCellOpenFour) > 0) return true;
        if (depth <= 0 || Stopped()) return false;
        std::array<int, kMaxList> moves;
        int n = 0;
        if (theirs == 1) {
            // Their four must be blocked, and the block must be a four of ours to keep the initiative.
            if (board_.BestLine(block, attacker_) < kFour) return false;
            moves[0] = block;
            n = 1;
        } else {
            n = Collect(board_, attacker_, kFour, moves.data(), kMaxList);
        }
        for (int i = 0; i < n; ++i) {
            const int move = moves[static_cast<std::size_t>(i)];
            if (WinsByFour(move, depth)) {
                if (placed_ == 0) first_ = move;
                return true;
            }
        }
        return false;
    }

    // Attacker to move; true when threes and fours win within `depth` more attacking moves.
    bool Vct(int depth) {
        ++nodes_;
        if (board_.Count(attacker_, kCellFive) > 0) return true;
        int block = -1;
        const int theirs = FivePoints(board_, defender_, last_, &block);
        if (theirs >= 2) return false;
        if (theirs == 0 && board_.Count(attacker_, kCellOpenFour) > 0) return true;
        if (depth <= 0 || Stopped()) return false;
        std::array<int, kMaxList> moves;
        int n = 0;
        if (theirs == 1) {
            // Blocking their four: our threat must still stand afterwards.
            Play(block, attacker_);
            const bool win = Defend(depth);
            Undo(block);
            if (win && placed_ == 0) first_ = block;
            return win;
        }
        // While they have an open four to make, only our fours come first.
        const bool threatened = board_.Count(defender_, kCellOpenFour) > 0;
        n = Collect(board_, attacker_, threatened ? kFour : kOpenThree, moves.data(), kMaxList);
        for (int i = 0; i < n; ++i) {
            const int move = moves[static_cast<std::size_t>(i)];
            Play(move, attacker_);
            const bool win = Defend(depth - 1);
            Undo(move);
            if (win) {
                if (placed_ == 0) first_ = move;
                return true;
            }
            if (Stopped()) return false;
        }
        return false;
    }

    int First() const { return first_; }

  private:
    void Play(int index, int player) {
        board_.Place(index, player);
        moves_[static_cast<std::size_t>(placed_++)] = index;
        last_ = index;
    }
    void Undo(int index) {
        board_.Remove(index);
        --placed_;
        last_ = placed_ > 0 ? moves_[static_cast<std::size_t>(placed_ - 1)] : -1;
    }

    // After the attacker's four at `move`: the defender blocks its only five point, then fours go on.
    bool WinsByFour(int move, int depth) {
        Play(move, attacker_);
        int block = -1;
        bool win;
        const int points = FivePoints(board_, attacker_, last_, &block);
        if (points >= 2) {
            win = true;
        } else if (points == 0 || board_.Count(defender_, kCellFive) > 0) {
            win = false;  // not a four after all, or they make five first
        } else {
            Play(block, defender_);
            win = Vcf(depth - 1);
            Undo(block);
        }
        Undo(move);
        return win;
    }

    // Defender to move after a threat; true when every answer loses within `depth`.
    bool Defend(int depth) {
        ++nodes_;
        if (board_.Count(defender_, kCellFive) > 0) return false;
        int block = -1;
        const int ours = FivePoints(board_, attacker_, last_, &block);
        if (ours >= 2) return true;
        std::array<int, kMaxList> moves;
        int n = 0;
        if (ours == 1) {
            moves[0] = block;
            n = 1;
        } else if (board_.Count(attacker_, kCellOpenFour) > 0) {
            // Answers to a three: the cells where the attacker would make a four, and the defender's fours.
            n = Collect(board_, attacker_, kFour, moves.data(), kMaxList);
            std::array<int, kMaxList> fours;
            const int m = Collect(board_, defender_, kFour, fours.data(), kMaxList);
            for (int i = 0; i < m; ++i) {
                const int cell = fours[static_cast<std::size_t>(i)];
                if (std::find(moves.data(), moves.data() + n, cell) == moves.data() + n)
                    moves[static_cast<std::size_t>(n++)] = cell;
            }
        } else {
            return false;  // no threat stands
        }
        for (int i = 0; i < n; ++i) {
            if (Stopped()) return false;
            const int move = moves[static_cast<std::size_t>(i)];
            Play(move, defender_);
            const bool win = Vct(depth);
            Undo(move);
            if (!win) return false;
        }
        return true;
    }

    Board& board_;
    int attacker_, defender_;
    ThreatLimits limits_;
    std::uint64_t nodes_ = 0;
    bool stopped_ = false;
    int first_ = -1;
    int placed_ = 0;
    int last_ = -1;  // the last stone placed here, near which five points turn up
    std::array<int, Board::kCells> moves_{};
};

}  // namespace

namespace {

// A win on the spot: a five, or an open four while they have no five point. 0 when there is none.
int Immediate(const Board& board, int attacker) {
    if (board.Count(attacker, kCellFive) > 0) return board.Find(attacker, kCellFive);
    if (board.Count(Other(attacker), kCellFive) == 0 && board.Count(attacker, kCellOpenFour) > 0)
        return board.Find(attacker, kCellOpenFour);
    return -1;
}

}  // namespace

int FindVcf(Board& board, int attacker, const ThreatLimits& limits) {
    const int now = Immediate(board, attacker);
    if (now >= 0) return now;
    Threats threats(board, attacker, limits);
    return threats.Vcf(limits.depth) ? threats.First() : -1;
}

int FindVct(Board& board, int attacker, const ThreatLimits& limits) {
    const int now = Immediate(board, attacker);
    if (now >= 0) return now;
    Threats threats(board, attacker, limits);
    return threats.Vct(limits.depth) ? threats.First() : -1;
}

int FourMoves(const Board& board, int player, int* out, int capacity) {
    return Collect(board, player, kFour, out, capacity);
}

}  // namespace engine
