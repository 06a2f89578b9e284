// The engine's board: the shapes a stone makes on a line, and their upkeep as stones come and go.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine/board.h"

namespace {

using engine::Board;

// A board of one row; the cell of interest is marked '*', own stones 'X', the other side's 'O'.
struct LineCase {
    std::string row;
    engine::LineShape shape;
};

class LineShapes : public testing::TestWithParam<LineCase> {};

TEST_P(LineShapes, StoneOnARowMakesItsShape) {
    const LineCase& c = GetParam();
    Board board(static_cast<int>(c.row.size()), 1);
    int target = -1;
    for (int x = 0; x < static_cast<int>(c.row.size()); ++x) {
        const char ch = c.row[static_cast<std::size_t>(x)];
        if (ch == 'X') board.Place(board.Index(x, 0), 1);
        if (ch == 'O') board.Place(board.Index(x, 0), 2);
        if (ch == '*') target = board.Index(x, 0);
    }
    ASSERT_GE(target, 0);
    EXPECT_EQ(board.Line(target, 0, 1), c.shape) << c.row;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Freestyle, LineShapes, testing::Values(
    LineCase{"....XX*XX....", engine::kFive},
    LineCase{"...XXX*XX....", engine::kFive},       // six in a row wins too
    LineCase{"....XXXX*", engine::kFive},           // up to the board's edge
    LineCase{"...XXX*.....", engine::kOpenFour},
    LineCase{"..X.X*X.X..", engine::kOpenFour},     // two five points on one line
    LineCase{"..OXXX*.....", engine::kFour},
    LineCase{"XXX*.....", engine::kFour},           // the edge blocks like a stone
    LineCase{"...XX.*X....", engine::kFour},
    LineCase{"....XX*.....", engine::kOpenThree},
    LineCase{"...X.X*.....", engine::kOpenThree},
    LineCase{"...OXX*.....", engine::kClosedThree},
    LineCase{"..OXX*.O....", engine::kNone},        // no room for five
    LineCase{".....X*.....", engine::kOpenTwo},
    LineCase{"....OX*.....", engine::kClosedTwo},
    LineCase{"..X.O*X.X...", engine::kClosedThree}, // the other side's stone cuts the line
    LineCase{".....O*O....", engine::kNone}));
// clang-format on

TEST(BoardLines, DoNotWrapAcrossTheSideEdges) {
    Board board(10, 3);
    // Four at the end of row 0 and one at the start of row 1 follow each other in memory only.
    for (int x = 6; x < 10; ++x) board.Place(board.Index(x, 0), 1);
    board.Place(board.Index(1, 1), 1);
    EXPECT_EQ(board.Shape(board.Index(5, 0), 1), engine::kCellFive);
    EXPECT_LT(board.Shape(board.Index(0, 1), 1), engine::kCellFour);
    EXPECT_EQ(board.Count(1, engine::kCellFive), 1);
}

TEST(BoardCells, CombineTheirLines) {
    // A four across and an open three down meet at (5, 5); two open threes meet at (12, 5).
    Board board(20, 12);
    for (int x : {1, 2, 3}) board.Place(board.Index(x, 5), 1);
    board.Place(board.Index(0, 5), 2);
    for (int y : {6, 7}) board.Place(board.Index(4, y), 1);
    EXPECT_EQ(board.Shape(board.Index(4, 5), 1), engine::kCellFourThree);
    for (int x : {13, 14}) board.Place(board.Index(x, 5), 1);
    for (int y : {6, 7}) board.Place(board.Index(12, y), 1);
    EXPECT_EQ(board.Shape(board.Index(12, 5), 1), engine::kCellThreeThree);
    EXPECT_EQ(board.Shape(board.Index(12, 5), 2), engine::kCellNone);
}

// Everything the board keeps up to date must equal a board built afresh from the same stones.
void ExpectSame(const Board& kept, const Board& fresh) {
    for (int i = 0; i < fresh.CellCount(); ++i) {
        const int cell = fresh.Cells()[i];
        ASSERT_EQ(kept.At(cell), fresh.At(cell));
        ASSERT_EQ(kept.Near(cell), fresh.Near(cell));
        for (int player = 1; player <= 2; ++player) {
            for (int d = 0; d < 4; ++d) ASSERT_EQ(kept.Line(cell, d, player), fresh.Line(cell, d, player));
            ASSERT_EQ(kept.Value(cell, player), fresh.Value(cell, player));
            ASSERT_EQ(kept.Shape(cell, player), fresh.Shape(cell, player));
        }
    }
    for (int player = 1; player <= 2; ++player) {
        ASSERT_EQ(kept.ValueSum(player), fresh.ValueSum(player));
        for (int s = 0; s < engine::kCellShapes; ++s)
            ASSERT_EQ(kept.Count(player, static_cast<engine::CellShape>(s)),
                      fresh.Count(player, static_cast<engine::CellShape>(s)));
    }
    // The candidates are the empty cells near a stone, each once.
    std::vector<int> listed(kept.Candidates(), kept.Candidates() + kept.CandidateCount()), near;
    for (int i = 0; i < fresh.CellCount(); ++i)
        if (fresh.Empty(fresh.Cells()[i]) && fresh.Near(fresh.Cells()[i]) > 0) near.push_back(fresh.Cells()[i]);
    std::sort(listed.begin(), listed.end());
    ASSERT_EQ(listed, near);
    ASSERT_EQ(kept.Hash(), fresh.Hash());
    ASSERT_EQ(kept.Stones(), fresh.Stones());
}

TEST(BoardUpkeep, MatchesAFreshBoardAfterPlacingAndRemoving) {
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{30, 17}, {7, 30}, {5, 5}}) {
        std::mt19937 random(static_cast<unsigned>(w * 100 + h));
        Board kept(w, h);
        std::vector<std::pair<int, int>> stones;  // cell, player, in the order placed
        for (int step = 0; step < 600; ++step) {
            const bool remove = !stones.empty() && (random() % 3 == 0 || kept.Full());
            if (remove) {
                kept.Remove(stones.back().first);
                stones.pop_back();
            } else {
                int cell;
                do
                    cell = kept.Index(static_cast<int>(random() % static_cast<unsigned>(w)),
                                      static_cast<int>(random() % static_cast<unsigned>(h)));
                while (!kept.Empty(cell));
                const int player = static_cast<int>(random() % 2) + 1;
                kept.Place(cell, player);
                stones.emplace_back(cell, player);
            }
            if (step % 50 != 49) continue;
            Board fresh(w, h);
            for (const auto& [cell, player] : stones) fresh.Place(cell, player);
            ExpectSame(kept, fresh);
        }
    }
}

}  // namespace
