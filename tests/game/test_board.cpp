// The board: marks, the save-under cursor, the Enter action, the cursor's wraps and the grid's safety.
#include "game/board.h"

#include <gtest/gtest.h>

#include <cstring>

#include "game/marks.h"
#include "game/match.h"
#include "game/state.h"
#include "screen/framebuffer.h"
#include "support/machine.h"
#include "text/medium_font.h"

using namespace testing_support;

namespace {

// Exercises the board through the pixels it leaves on screen and the cells it stores. Before a
// test runs, the fixture draws a fresh grid in colour 25 on background 250, puts the cursor at
// column 15, row 9 and makes player 1 the mover. Tests then act either directly, by setting the
// cursor and placing a mark, or by queueing keys for the key loop. Cursor, mover, board and screen
// are shared globals, so successive marks alternate between player 1's cross in colour 12 and
// player 2's nought in colour 2.
class BoardTest : public ::testing::Test {
  protected:
    void SetUp() override {
        FreshGraphicsMachine();
        game::ResetGameState();
        // The fill has to come before the grid, since it would paint over the lines.
        FillScreen(250);
        game::DrawGrid();
        game::CursorCol = 15;
        game::CursorRow = 9;
        game::CurrentPlayer = 1;
    }

    // Every pixel of the grid lines still has colour 25.
    static bool GridIntact() {
        // Lines lie 10 pixels apart: 18 horizontal ones for 17 rows, then 31 vertical ones for 30
        // columns.
        for (int y = 20; y <= 190; y += 10)
            for (int x = 10; x <= 310; ++x)
                if (Pixel(x, y) != 25) return false;
        for (int x = 10; x <= 310; x += 10)
            for (int y = 20; y <= 190; ++y)
                if (Pixel(x, y) != 25) return false;
        return true;
    }

    // The 7 x 7 area at (x, y) shows the bitmap in colour over background 250.
    static bool ShowsMark(int x, int y, const std::uint8_t* bitmap, std::uint8_t colour) {
        // The bitmap is read row by row, so k = 16 is the pixel at x + 2, y + 2. Zero bytes must
        // show background, which also catches stray ink around the mark.
        for (int k = 0; k < 49; ++k)
            if (Pixel(x + k % 7, y + k / 7) != (bitmap[k] ? colour : 250)) return false;
        return true;
    }

    // Marks for whoever is the current player. A free cell passes the turn on, so two calls on
    // different free cells give a cross and then a nought.
    void Place(int c, int r) {
        game::CursorCol = static_cast<std::uint16_t>(c);
        game::CursorRow = static_cast<std::uint16_t>(r);
        game::PlaceMark();
    }
};

TEST_F(BoardTest, GridLinesAndCellsInsideTheirSquares) {
    EXPECT_TRUE(GridIntact());
    // One pixel past the ends: the lines stop at x 10 and 310 and at y 190.
    EXPECT_EQ(Pixel(9, 20), 250);
    EXPECT_EQ(Pixel(311, 190), 250);
    EXPECT_EQ(Pixel(10, 191), 250);
    // Each cell's 7 x 7 area sits in its square of the drawn grid with one background pixel on every side:
    // through the area's middle, the grid is two pixels beyond each edge and nowhere between.
    for (int c = 1; c <= game::kBoardColumns; ++c) {
        for (int r = 1; r <= game::kBoardRows; ++r) {
            // Cell (1,1) starts at (12,22), so its grid lines are at x 10 and 20 and at y 20 and
            // 30.
            const int x = game::CellX[c], y = game::CellY[r];
            ASSERT_EQ(Pixel(x - 2, y + 3), 25) << c << "," << r;
            ASSERT_EQ(Pixel(x + 8, y + 3), 25) << c << "," << r;
            ASSERT_EQ(Pixel(x + 3, y - 2), 25) << c << "," << r;
            ASSERT_EQ(Pixel(x + 3, y + 8), 25) << c << "," << r;
            // From -1 to 7 covers the seven pixels of the area and the margin pixel on either
            // side.
            for (int k = -1; k <= 7; ++k) {
                ASSERT_EQ(Pixel(x + k, y + 3), 250) << c << "," << r;
                ASSERT_EQ(Pixel(x + 3, y + k), 250) << c << "," << r;
            }
        }
    }
}

TEST_F(BoardTest, MarksInTheirCornersAndColours) {
    Place(1, 1);
    EXPECT_TRUE(ShowsMark(12, 22, game::CrossBitmap, 12));
    EXPECT_EQ(Pixel(15, 25), 12);
    EXPECT_EQ(game::CellAt(1, 1), 1);
    EXPECT_EQ(game::Board[0], 1);
    Place(30, 17);
    EXPECT_TRUE(ShowsMark(302, 182, game::NoughtBitmap, 2));
    EXPECT_EQ(game::CellAt(30, 17), 2);
    // Cells are stored column by column, 17 to a column: (30,17) is at 29 * 17 + 16 = 509, the
    // last one.
    EXPECT_EQ(game::Board[509], 2);
    EXPECT_EQ(game::Board[(5 - 1) * 17 + (3 - 1)], 0);
    EXPECT_TRUE(GridIntact());
}

TEST_F(BoardTest, DrawMarkKindIsUpperCased) {
    // (52,62) is the corner of cell (5,5). Colour 7 belongs to neither player, so finding it shows
    // that the colour passed in is used.
    game::DrawMark(52, 62, 7, 'O');
    EXPECT_EQ(Pixel(52 + 2, 62), 7);  // nought's top row starts at column 2
    EXPECT_EQ(Pixel(52, 62), 250);
}

TEST_F(BoardTest, EnterOnATakenCellChangesNothing) {
    Place(4, 4);
    // The whole 320 x 200 screen, copied after the first mark, so a redrawn mark or a changed
    // indicator would show up as well.
    std::uint8_t before[64000];
    std::memcpy(before, pc::videoWindow, sizeof before);
    const game::PlayerId mover = game::CurrentPlayer;
    Place(4, 4);
    EXPECT_EQ(game::CurrentPlayer, mover);
    EXPECT_EQ(game::CellAt(4, 4), 1);
    EXPECT_EQ(std::memcmp(before, pc::videoWindow, sizeof before), 0);
}

TEST_F(BoardTest, IndicatorShowsTheNextMoverWithoutATrace) {
    // What a lone digit looks like on a fresh background at the indicator's pen.
    auto digitPicture = [](const char* digit, std::uint8_t* out) {
        // Clears the 20 x 10 window first; otherwise the second picture would contain the first
        // digit too.
        for (int y = 8; y < 18; ++y)
            for (int x = 44; x < 64; ++x) pc::videoWindow[y * 320 + x] = 250;
        SetMediumColour(15);
        SetMediumPen(45, 8);
        DrawMediumText(MakeText(digit));
        for (int y = 8; y < 18; ++y)
            for (int x = 44; x < 64; ++x) out[(y - 8) * 20 + (x - 44)] = pc::videoWindow[y * 320 + x];
    };
    std::uint8_t one[200], two[200], shown[200];
    digitPicture("1", one);
    digitPicture("2", two);
    // Drawn for its effect on the screen: the call before left a 2 there, while player 1 is to
    // move. The captured bytes are overwritten in the loop below.
    digitPicture("1", shown);

    // Player 1 starts, so the next mover after the three marks is 2, then 1, then 2.
    const std::uint8_t* expected[] = {two, one, two};
    for (int move = 0; move < 3; ++move) {
        Place(3 + move, 3);
        // Compares the window and not just the digit, so leftovers of the previous digit fail the
        // test.
        for (int y = 8; y < 18; ++y)
            for (int x = 44; x < 64; ++x) shown[(y - 8) * 20 + (x - 44)] = Pixel(x, y);
        EXPECT_EQ(std::memcmp(shown, expected[move], 200), 0) << "after move " << move + 1;
    }
    EXPECT_EQ(game::PlayerText.length, 1);
    EXPECT_EQ(game::PlayerText.chars[0], '2');
}

TEST_F(BoardTest, CursorSavesWhatItCovers) {
    Place(10, 10);
    const int x = game::CellX[10], y = game::CellY[10];
    // The last argument shows the cursor when true and puts the covered pixels back when false.
    // The two calls are paired at the same position.
    game::DrawCursor(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 15, true);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(Pixel(x + 3, y + i), 15);
        EXPECT_EQ(Pixel(x + i, y + 3), 15);
    }
    EXPECT_EQ(Pixel(x, y), 12);  // the cross's corner, outside the plus
    game::DrawCursor(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 15, false);
    EXPECT_TRUE(ShowsMark(x, y, game::CrossBitmap, 12));

    // An empty cell next: if the pixels saved under the first cursor were still in use, the cross
    // would appear here.
    const int ex = game::CellX[11], ey = game::CellY[11];
    game::DrawCursor(static_cast<std::int16_t>(ex), static_cast<std::int16_t>(ey), 15, true);
    EXPECT_EQ(Pixel(ex + 3, ey + 3), 15);
    game::DrawCursor(static_cast<std::int16_t>(ex), static_cast<std::int16_t>(ey), 15, false);
    for (int k = 0; k < 49; ++k) ASSERT_EQ(Pixel(ex + k % 7, ey + k / 7), 250);
}

TEST_F(BoardTest, KeyLoopMovesAndWraps) {
    // The capitals K, H, P and M have the same codes as the BIOS scan codes of left, up, down and
    // right, and move the cursor likewise. Lower-case k and m leave it where it is. A wrap changes
    // one coordinate: up from (1,1) ends at (1,17), still in column 1.
    struct Case {
        int col, row;
        pc::BiosKey key;
        int endCol, endRow;
        // clang-format off
    } cases[] = {
        {1, 5, kLeft, 30, 5},   {30, 5, kRight, 1, 5},  {7, 1, kUp, 7, 17},    {7, 17, kDown, 7, 1},
        {15, 9, Char('K'), 14, 9}, {15, 9, Char('k'), 15, 9}, {15, 9, Char('H'), 15, 8}, {15, 9, Char('P'), 15, 10},
        {15, 9, Char('M'), 16, 9}, {15, 9, Char('m'), 15, 9}, {1, 1, kUp, 1, 17},
    };
    // clang-format on
    for (const Case& c : cases) {
        SetUp();
        game::CursorCol = static_cast<std::uint16_t>(c.col);
        game::CursorRow = static_cast<std::uint16_t>(c.row);
        // Esc is queued behind the key under test so that the loop returns; it is therefore the
        // last key seen.
        TypeAhead({c.key, kEsc});
        game::RunKeyLoop();
        EXPECT_EQ(game::CursorCol, c.endCol)
            << c.col << "," << c.row << " key " << int(c.key.character) << "/" << int(c.key.scan);
        EXPECT_EQ(game::CursorRow, c.endRow) << c.col << "," << c.row;
        EXPECT_EQ(game::LastKey, 27);
    }
}

TEST_F(BoardTest, PlayingNeverTouchesTheGrid) {
    // From (15,9) the marks fall on (15,9), (16,9), (16,10), (14,10) and (14,8), by players 1, 2,
    // 1, 2 and 1.
    TypeAhead({kEnter, kRight, kEnter, kDown, kEnter, kLeft, kLeft, kEnter, kUp, kUp, kEnter, kEsc});
    game::RunKeyLoop();
    EXPECT_EQ(game::CellAt(15, 9), 1);
    EXPECT_EQ(game::CellAt(16, 9), 2);
    EXPECT_EQ(game::CellAt(16, 10), 1);
    EXPECT_EQ(game::CellAt(14, 10), 2);
    EXPECT_EQ(game::CellAt(14, 8), 1);
    EXPECT_TRUE(GridIntact());
}

}  // namespace
