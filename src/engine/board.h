// The engine's board: stones on a padded grid, with what each empty cell would make for each player on
// each of its four lines, kept up to date stone by stone.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/position.h"

namespace engine {

// What one more stone makes on one line through it, weakest first.
enum LineShape : std::uint8_t {
    kNone,
    kClosedTwo,    // one more stone makes a closed three
    kOpenTwo,      // one more stone makes an open three
    kClosedThree,  // one more stone makes a four
    kOpenThree,    // one more stone makes an open four
    kFour,         // one five point
    kOpenFour,     // two or more five points
    kFive,
};

// What one more stone makes on its four lines together, weakest first.
enum CellShape : std::uint8_t {
    kCellNone,
    kCellThree,       // an open three
    kCellThreeThree,  // two open threes
    kCellFour,        // a four
    kCellFourThree,   // a four and an open three
    kCellOpenFour,    // an open four or two fours: wins unless the other side has a five point
    kCellFive,
    kCellShapes
};

// What the five points and open fours tell the player to move, before any search.
enum class Outlook : std::uint8_t {
    kFive,      // it has a five point: it wins there
    kLost,      // it has none and the other side two or more: one of them stays open
    kBlock,     // it has none and the other side one: its stone must go there
    kOpenFour,  // it has an open four to make and the other side no five point: a win in three plies
    kOpen,      // none of these: only a search can tell
};

// The shape a stone makes on a line, from the line's eight neighbours as base-3 digits (0 empty, 1 own,
// 2 the other side or the board's edge), nearest-first order -4..-1, +1..+4 as digits 0..7.
const std::array<std::uint8_t, 6561>& LineShapes();

class Board {
  public:
    static constexpr int kPad = 4;
    static constexpr int kStride = kMaxSide + 2 * kPad;
    static constexpr int kCells = kStride * kStride;
    static constexpr std::array<int, 4> kDirections{1, kStride, kStride + 1, kStride - 1};
    static constexpr std::uint8_t kWall = 3;

    // An empty board of width x height (each 1..kMaxSide).
    Board(int width, int height);

    int Width() const { return width_; }
    int Height() const { return height_; }
    int Index(int x, int y) const { return (y + kPad) * kStride + x + kPad; }
    int X(int index) const { return index % kStride - kPad; }
    int Y(int index) const { return index / kStride - kPad; }
    // The cells of the board itself, row by row.
    const int* Cells() const { return inside_.data(); }
    int CellCount() const { return width_ * height_; }

    std::uint8_t At(int index) const { return stone_[Us(index)]; }
    bool Empty(int index) const { return stone_[Us(index)] == 0; }
    int Stones() const { return stones_; }
    bool Full() const { return stones_ == CellCount(); }
    // Stones within two cells (a 5 x 5 square) of the cell.
    int Near(int index) const { return near_[Us(index)]; }
    // The empty cells with a stone within two cells, in no particular order.
    const std::int16_t* Candidates() const { return candidates_.data(); }
    int CandidateCount() const { return candidateCount_; }

    // Puts a stone of player 1 or 2 on an empty cell; Remove takes the last such stone back.
    void Place(int index, int player);
    void Remove(int index);

    // For an empty cell: what `player`'s stone would make on direction d, on all lines, and what it is worth.
    LineShape Line(int index, int d, int player) const {
        return static_cast<LineShape>(cells_[Us(index)].line[static_cast<std::size_t>(d * 2 + player - 1)]);
    }
    LineShape BestLine(int index, int player) const {
        return static_cast<LineShape>(cells_[Us(index)].best[static_cast<std::size_t>(player - 1)]);
    }
    CellShape Shape(int index, int player) const {
        return static_cast<CellShape>(cells_[Us(index)].shape[static_cast<std::size_t>(player - 1)]);
    }
    int Value(int index, int player) const { return cells_[Us(index)].value[static_cast<std::size_t>(player - 1)]; }
    // How many empty cells have each shape for a player, and the sum of their values.
    int Count(int player, CellShape shape) const { return count_[static_cast<std::size_t>(player - 1)][shape]; }
    int ValueSum(int player) const { return sum_[static_cast<std::size_t>(player - 1)]; }
    // An empty cell where `player` has at least `shape`, or -1.
    int Find(int player, CellShape shape) const;
    // The win check of every search: a five, a five point of theirs to block, an open four, for `player` to move.
    Outlook Judge(int player) const {
        if (Count(player, kCellFive) > 0) return Outlook::kFive;
        const int theirs = Count(Other(player), kCellFive);
        if (theirs >= 2) return Outlook::kLost;
        if (theirs == 1) return Outlook::kBlock;
        return Count(player, kCellOpenFour) > 0 ? Outlook::kOpenFour : Outlook::kOpen;
    }
    std::uint64_t Hash() const { return hash_; }

    // The rectangle of the board within `margin` cells of some stone (all of it while there is none).
    struct Span {
        int x0, y0, x1, y1;  // inclusive
    };
    Span Around(int margin) const;

    // A cell's four line shapes for one player, summed up.
    struct Cell {
        CellShape shape;
        std::uint8_t best;  // the best LineShape
        std::int16_t value;
    };
    static std::size_t CellKey(std::size_t a, std::size_t b, std::size_t c, std::size_t d) {
        return a | b << 3 | c << 6 | d << 9;
    }

  private:
    // Adds a stone of player at index to the line codes of the cells around it, saving those cells first.
    void ShiftLines(int index, int player);
    static std::size_t Us(int index) { return static_cast<std::size_t>(index); }
    // Makes a cell's line shapes and its sums again from its codes.
    void Refresh(int index);
    // Puts one player's new line shape on direction slot into a cell, and that player's sums with it.
    void Reshape(int index, std::size_t slot, std::uint8_t shape);
    void Forget(int index);
    void Remember(int index);
    // Adds a cell to the candidates, or takes it out.
    void Enlist(int index);
    void Delist(int index);

    // Everything the board keeps of one cell, together, so that a stone's update touches one cache line
    // a neighbour: the line codes, the shapes they make and what the cell is worth, each [player - 1] and
    // the lines' [direction * 2 + player - 1].
    struct alignas(32) Lines {
        std::array<std::uint16_t, 8> code;
        std::array<std::uint8_t, 8> line;
        std::array<std::uint8_t, 2> best;
        std::array<std::uint8_t, 2> shape;
        std::array<std::int16_t, 2> value;
    };

    int width_, height_;
    const std::array<std::uint8_t, 6561>* lineShapes_;
    const std::array<Cell, 4096>* cellShapes_;
    int stones_ = 0;
    std::array<Span, kMaxSide * kMaxSide + 1> spans_{};  // the stones' rectangle after each stone
    std::uint64_t hash_ = 0;
    std::array<int, kMaxSide * kMaxSide> inside_{};
    std::array<std::uint8_t, kCells> stone_{};
    std::array<std::uint8_t, kCells> near_{};
    std::array<Lines, kCells> cells_{};
    std::array<std::int16_t, kMaxSide * kMaxSide> candidates_{};
    int candidateCount_ = 0;
    std::array<std::int16_t, kCells> listed_{};  // where a cell is among the candidates, or -1
    // What each stone changed, so that taking it back restores the cells rather than working them out again:
    // the counts and sums before it, and where its cells' records start in saved_.
    struct Undo {
        std::array<std::array<int, kCellShapes>, 2> count;
        std::array<int, 2> sum;
        std::size_t from;
    };
    std::array<Undo, kMaxSide * kMaxSide> undo_{};
    std::vector<Lines> saved_;
    std::array<std::array<int, kCellShapes>, 2> count_{};
    std::array<int, 2> sum_{};
};

// The Zobrist key of a stone of `player` on a cell.
std::uint64_t StoneKey(int index, int player);

}  // namespace engine
