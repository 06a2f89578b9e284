#include "engine/threats.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace engine {

namespace {

constexpr int kMaxList = Board::kCells;

// Cells where `player` has at least `line` on some line, best first.
int Collect(const Board& board, int player, LineShape line, int* out, int capacity) {
    // A four on some line makes the cell a four at least, an open three a three at least.
    const CellShape least = line >= kFour ? kCellFour : kCellThree;
    int any = 0;
    for (int shape = least; shape < kCellShapes; ++shape) any += board.Count(player, static_cast<CellShape>(shape));
    if (any == 0) return 0;
    int n = 0;
    // A three or a four needs stones within two cells of its new stone: the candidates hold every such cell.
    const std::int16_t* candidates = board.Candidates();
    for (int i = 0; i < board.CandidateCount() && n < capacity; ++i)
        if (board.BestLine(candidates[i], player) >= line) out[n++] = candidates[i];
    std::sort(out, out + n, [&](int a, int b) {
        const int va = board.Shape(a, player) * 10000 + board.Value(a, player);
        const int vb = board.Shape(b, player) * 10000 + board.Value(b, player);
        return va != vb ? va > vb : a < b;
    });
    return n;
}

// A five point of `player`, who has one: on the lines through `last` first, where it is after a four.
int FivePoint(const Board& board, int player, int last) {
    if (last >= 0) {
        for (int step : Board::kDirections) {
            for (int k = -4; k <= 4; ++k) {
                const int cell = last + k * step;
                if (k != 0 && board.Empty(cell) && board.Shape(cell, player) == kCellFive) return cell;
            }
        }
    }
    return board.Find(player, kCellFive);
}

class Threats {
  public:
    Threats(Board& board, int attacker, const Limits& limits)
        : board_(board), attacker_(attacker), defender_(Other(attacker)), meter_(limits) {}

    // Attacker to move; true when it wins within `depth` more attacking moves: by fours alone (VCF), or with
    // `threes` by threes and fours (VCT). A win on the board as it is comes back with its cell as First().
    bool Attack(int depth, bool threes) {
        meter_.Visit();
        const Outlook outlook = board_.Judge(attacker_);
        if (outlook == Outlook::kFive || outlook == Outlook::kOpenFour) {
            if (placed_ == 0) first_ = board_.Find(attacker_, outlook == Outlook::kFive ? kCellFive : kCellOpenFour);
            return true;
        }
        if (outlook == Outlook::kLost || depth <= 0 || meter_.Stopped()) return false;
        const int block = outlook == Outlook::kBlock ? FivePoint(board_, defender_, last_) : -1;
        return threes ? Threaten(depth, block) : Fours(depth, block);
    }

    int First() const { return first_; }
    std::uint64_t Nodes() const { return meter_.Nodes(); }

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

    // VCF on from the attacker's move: `block` is the defender's five point, or -1 when it has none.
    bool Fours(int depth, int block) {
        std::array<int, kMaxList> moves;
        int n = 0;
        if (block >= 0) {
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

    // After the attacker's four at `move`: the defender blocks its only five point, then fours go on.
    bool WinsByFour(int move, int depth) {
        Play(move, attacker_);
        bool win = false;
        switch (board_.Judge(defender_)) {
            case Outlook::kLost:
                win = true;
                break;
            case Outlook::kBlock: {
                const int block = FivePoint(board_, attacker_, last_);
                Play(block, defender_);
                win = Attack(depth - 1, false);
                Undo(block);
                break;
            }
            default:
                break;  // not a four after all, or they make five first
        }
        Undo(move);
        return win;
    }

    // VCT on from the attacker's move: `block` is the defender's five point, or -1 when it has none.
    bool Threaten(int depth, int block) {
        if (block >= 0) {
            // Blocking their four: our threat must still stand afterwards.
            Play(block, attacker_);
            const bool win = Defend(depth);
            Undo(block);
            if (win && placed_ == 0) first_ = block;
            return win;
        }
        // While they have an open four to make, only our fours come first.
        const bool threatened = board_.Count(defender_, kCellOpenFour) > 0;
        std::array<int, kMaxList> moves;
        const int n = Collect(board_, attacker_, threatened ? kFour : kOpenThree, moves.data(), kMaxList);
        for (int i = 0; i < n; ++i) {
            const int move = moves[static_cast<std::size_t>(i)];
            Play(move, attacker_);
            const bool win = Defend(depth - 1);
            Undo(move);
            if (win) {
                if (placed_ == 0) first_ = move;
                return true;
            }
            if (meter_.Stopped()) return false;
        }
        return false;
    }

    // Defender to move after a threat; true when every answer loses within `depth`.
    bool Defend(int depth) {
        meter_.Visit();
        std::array<int, kMaxList> moves;
        int n = 0;
        switch (board_.Judge(defender_)) {
            case Outlook::kFive:
                return false;
            case Outlook::kLost:
                return true;
            case Outlook::kBlock:
                moves[0] = FivePoint(board_, attacker_, last_);
                n = 1;
                break;
            default: {
                if (board_.Count(attacker_, kCellOpenFour) == 0) return false;  // no threat stands
                // Answers to a three: the cells where the attacker would make a four, and the defender's fours.
                n = Collect(board_, attacker_, kFour, moves.data(), kMaxList);
                std::array<int, kMaxList> fours;
                const int m = Collect(board_, defender_, kFour, fours.data(), kMaxList);
                for (int i = 0; i < m; ++i) {
                    const int cell = fours[static_cast<std::size_t>(i)];
                    if (std::find(moves.data(), moves.data() + n, cell) == moves.data() + n)
                        moves[static_cast<std::size_t>(n++)] = cell;
                }
            }
        }
        for (int i = 0; i < n; ++i) {
            if (meter_.Stopped()) return false;
            const int move = moves[static_cast<std::size_t>(i)];
            Play(move, defender_);
            const bool win = Attack(depth, true);
            Undo(move);
            if (!win) return false;
        }
        return true;
    }

    Board& board_;
    int attacker_, defender_;
    Meter meter_;
    int first_ = -1;
    int placed_ = 0;
    int last_ = -1;  // the last stone placed here, near which five points turn up
    std::array<int, Board::kCells> moves_{};
};

int Find(Board& board, int attacker, const Limits& limits, bool threes, std::uint64_t* nodes) {
    Threats threats(board, attacker, limits);
    const int first = threats.Attack(limits.depth, threes) ? threats.First() : -1;
    if (nodes != nullptr) *nodes += threats.Nodes();
    return first;
}

}  // namespace

int FindVcf(Board& board, int attacker, const Limits& limits, std::uint64_t* nodes) {
    return Find(board, attacker, limits, false, nodes);
}

int FindVct(Board& board, int attacker, const Limits& limits, std::uint64_t* nodes) {
    return Find(board, attacker, limits, true, nodes);
}

}  // namespace engine
