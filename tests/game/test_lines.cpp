// Five in a row: which lines count, which one is struck, the point, and the pulse.
#include "game/lines.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/state.h"
#include "screen/framebuffer.h"
#include "screen/palette.h"
#include "support/machine.h"

using namespace testing_support;

namespace {

// Checks the search for five equal marks in a row and the pulse that follows a find. Tests write
// marks straight into the board, supply a scripted key to end the pulse and run the scan. They
// then read the result from the shared match state, the screen pixels, the palette and the virtual
// clock. The key must be scripted before the scan starts, because a found line waits for one.
struct Cell {
    int c, r;
    game::CellState mark;
};

struct LineCase {
    const char* name;
    std::vector<Cell> marks;
    bool found;
    game::PlayerId winner;
    // Ends are cell centres, x = 10 * column + 5 and y = 10 * row + 15, so (3,9) gives (35,105).
    // They stay zero and unchecked when no line is expected.
    int x1, y1, x2, y2;  // the struck line's end points
};

// Steps may be negative: Line(1, 17, 0, -1, 5, 2) fills column 1 from row 17 up to row 13. Nothing
// is clipped, so callers must stay within columns 1 to 30 and rows 1 to 17.
std::vector<Cell> Line(int c0, int r0, int dc, int dr, int n, game::CellState mark) {
    std::vector<Cell> cells;
    for (int k = 0; k < n; ++k) cells.push_back({c0 + k * dc, r0 + k * dr, mark});
    return cells;
}

// Lets two runs share a cell: a row through (10,9) joined with column 10, rows 5 to 8, makes five
// both ways.
std::vector<Cell> Join(std::vector<Cell> a, const std::vector<Cell>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class LinesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        FreshGraphicsMachine();
        game::ResetGameState();
    }
    // Stops before belowRow: 192 leaves out the prompt's line, which also uses colour 200, and 200
    // takes in the whole screen.
    static int CountColour(std::uint8_t colour, int belowRow) {
        int n = 0;
        for (int y = 0; y < belowRow; ++y)
            for (int x = 0; x < 320; ++x) n += Pixel(x, y) == colour;
        return n;
    }
};

// The end points also pin down the search order. Where a row and a column both start at (8,9), the
// column is struck, from row 9 up to row 5. The storage case uses indexes 66 to 70, which are
// consecutive but run from the foot of column 4 into the top of column 5.
TEST_F(LinesTest, WhichLinesCountAndWhichIsStruck) {
    // clang-format off
    const LineCase cases[] = {
        {"row 9, columns 3 to 7", Line(3, 9, 1, 0, 5, 1), true, 1, 35, 105, 75, 105},
        {"left edge, rows 13 to 17", Line(1, 17, 0, -1, 5, 2), true, 2, 15, 185, 15, 145},
        {"bottom-right corner diagonal", Line(26, 17, 1, -1, 5, 1), true, 1, 265, 185, 305, 145},
        {"top-left corner diagonal", Line(5, 5, -1, -1, 5, 2), true, 2, 55, 65, 15, 25},
        {"right edge, rows 1 to 5", Line(30, 5, 0, -1, 5, 1), true, 1, 305, 65, 305, 25},
        {"neighbours in storage only", Join(Line(5, 1, 0, 1, 3, 1), Line(4, 16, 0, 1, 2, 1)), false, 0, 0, 0, 0, 0},
        {"diagonal across the side edge", {{29, 5, 1}, {30, 4, 1}, {1, 3, 1}, {2, 2, 1}, {3, 1, 1}}, false, 0, 0, 0, 0, 0},
        {"row across the side edge", Join(Line(28, 6, 1, 0, 3, 2), Line(1, 7, 1, 0, 2, 2)), false, 0, 0, 0, 0, 0},
        {"six in a row: the first five", Line(10, 4, 1, 0, 6, 1), true, 1, 105, 55, 145, 55},
        {"row found before column", Join(Line(8, 9, 1, 0, 5, 1), Line(10, 5, 0, 1, 4, 1)), true, 1, 85, 105, 125, 105},
        {"column found before row at one cell", Join(Line(8, 9, 1, 0, 5, 1), Line(8, 5, 0, 1, 4, 1)), true, 1, 85, 105, 85, 65},
        {"four, a gap, a fifth", Join(Line(3, 3, 1, 0, 4, 1), Line(8, 3, 1, 0, 1, 1)), false, 0, 0, 0, 0, 0},
        {"mixed marks", {{3, 3, 1}, {4, 3, 1}, {5, 3, 2}, {6, 3, 1}, {7, 3, 1}}, false, 0, 0, 0, 0, 0},
        {"four only", Line(20, 10, 1, 1, 4, 2), false, 0, 0, 0, 0, 0},
    };
    // clang-format on
    for (const LineCase& c : cases) {
        SetUp();
        // Leaves no pixel in colour 200, so those counted below come from this scan.
        FillScreen(250);
        for (const Cell& cell : c.marks) game::CellAt(cell.c, cell.r) = cell.mark;
        UseScript("x");
        game::ScanForLines();
        EXPECT_EQ(game::GameOver, c.found ? 1 : 0) << c.name;
        if (!c.found) {
            EXPECT_EQ(game::Match.score[1] + game::Match.score[2], 0) << c.name;
            continue;
        }
        EXPECT_EQ(game::Match.winner, c.winner) << c.name;
        EXPECT_EQ(game::Match.score[c.winner], 1) << c.name;
        // 3 - winner is the other player: 1 gives 2 and 2 gives 1.
        EXPECT_EQ(game::Match.score[3 - c.winner], 0) << c.name;
        EXPECT_EQ(Pixel(c.x1, c.y1), 200) << c.name;
        EXPECT_EQ(Pixel(c.x2, c.y2), 200) << c.name;
        // A line has one pixel per step along its longer axis, diagonals included: from 35 to 75
        // is 41 pixels. A second struck line, or six cells struck instead of five, would raise the
        // count.
        const int length = std::max(std::abs(c.x2 - c.x1), std::abs(c.y2 - c.y1)) + 1;
        EXPECT_EQ(CountColour(200, 192), length) << c.name;
    }
}

TEST_F(LinesTest, PromptAndScreenFadedOut) {
    FillScreen(250);
    for (const Cell& cell : Line(3, 9, 1, 0, 5, 2)) game::CellAt(cell.c, cell.r) = cell.mark;
    UseScript("x");
    game::ScanForLines();
    EXPECT_GT(CountColour(200, 200) - CountColour(200, 192), 20);  // "Paina ENTER" on the bottom line
    EXPECT_EQ(Pixel(141, 192), 200);                               // the top bar of the P
    // The fade empties the palette, not the screen memory, which is why the pixels above still
    // read 200 on a black screen.
    for (int i = 0; i < 256; ++i) {
        std::uint8_t r, g, b;
        GetDacEntry(static_cast<std::uint8_t>(i), r, g, b);
        ASSERT_EQ(r + g + b, 0) << i;
    }
}

TEST_F(LinesTest, TypedAheadKeyDoesNotEndThePulseAndTheEndingKeyStaysWaiting) {
    for (const Cell& cell : Line(3, 9, 1, 0, 5, 1)) game::CellAt(cell.c, cell.r) = cell.mark;
    // These keys wait before the scan begins. Had they counted, the pulse would have ended long
    // before the scripted x at 500 ms.
    TypeAhead({Char('a'), kRight});
    UseScript("wait:500 x");
    game::ScanForLines();
    EXPECT_GE(headless::VirtualNs(), 500000000u);
    ASSERT_TRUE(KeyWaiting());
    // The x is left for the caller to read, and nothing follows it, so the early keys were
    // dropped.
    EXPECT_EQ(ReadKeyCode(), 'x');
    EXPECT_FALSE(KeyWaiting());
}

TEST_F(LinesTest, PulseLevelsFallToFortyAndRiseBack) {
    // A key arriving at the n-th retrace of the pulse leaves entry 200 at the level of that frame.
    struct Case {
        // The level drops by one per retrace from 63 at frame 1 to 40 at frame 24, then climbs to
        // 63 at frame 47, a cycle of 46 frames.
        int frame;
        std::uint8_t level;
    } cases[] = {{1, 63}, {2, 62}, {24, 40}, {25, 41}, {47, 63}, {48, 62}, {70, 40}};
    for (const Case& c : cases) {
        SetUp();
        // Aims half a frame before the wanted retrace, so rounding down to whole milliseconds
        // cannot shift the key to another frame. Frame 24 gives 335 ms, between the retraces at
        // about 328 and 342 ms.
        const int ms = static_cast<int>((c.frame - 0.5) * 1000.0 / 70.086);
        UseScript("wait:" + std::to_string(ms) + " x");
        game::PulseUntilKey();
        EXPECT_EQ(headless::Frames(), static_cast<std::uint64_t>(c.frame));
        std::uint8_t r, g, b;
        GetDacEntry(200, r, g, b);
        EXPECT_EQ(r, c.level) << "frame " << c.frame;
        EXPECT_EQ(g, c.level);
        EXPECT_EQ(b, c.level);
    }
}

}  // namespace
