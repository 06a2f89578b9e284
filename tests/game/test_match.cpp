// The main sequence: the board screen's labels and palette, the first mover, and whole matches.
#include "game/match.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/state.h"
#include "screen/palette.h"
#include "support/machine.h"
#include "support/picture.h"
#include "support/scripts.h"
#include "text/small_font.h"

using namespace testing_support;

namespace {

class BoardScreen : public ::testing::Test {
  protected:
    void SetUp() override {
        FreshGraphicsMachine();
        SaveStartPalette();
        game::ResetGameState();
    }
};

TEST_F(BoardScreen, PaletteOfTheBoardScreen) {
    game::SetUpGame();
    const struct {
        int index;
        DacColor colour;
    } cases[] = {{2, {0, 42, 0}},    {12, {63, 21, 21}}, {15, {63, 63, 63}}, {24, {28, 28, 28}},
                 {25, {32, 32, 32}}, {26, {36, 36, 36}}, {29, {50, 50, 50}}, {200, {63, 63, 63}},
                 {250, {10, 0, 20}}, {251, {20, 0, 30}}, {255, {63, 5, 63}}, {120, {0, 28, 0}}};
    for (const auto& c : cases) {
        const DacColor e = Entry(c.index);
        EXPECT_EQ(e.red, c.colour.red) << c.index;
        EXPECT_EQ(e.green, c.colour.green) << c.index;
        EXPECT_EQ(e.blue, c.colour.blue) << c.index;
    }
    EXPECT_EQ(headless::Frames(), 65u);  // the black-out and the fade-in
}

TEST_F(BoardScreen, LabelsFollowTheirPens) {
    game::Match.score[1] = 4;
    game::Match.score[2] = 0;
    game::SetUpGame();
    // The scores continue the front "Pisteet: " (9 characters from x 230) on its line.
    const struct {
        int x, y;
        std::uint8_t colour;
        const char* what;
        // clang-format off
    } cases[] = {
        {10, 10, 29, "front P of Pelaaja"},      {9, 9, 24, "shadow P of Pelaaja"},
        {230, 10, 29, "front P of Pisteet"},     {267, 10, 12, "the 1 of \"1: \" at x 266"},
        {278, 10, 12, "the 4 of the first score at x 278"},
        {290, 10, 2, "the 2 of \"  2: \" at x 290"}, {302, 10, 2, "the 0 of the second score at x 302"},
        {120, 10, 255, "front V of Viivaruutu 2"}, {119, 9, 24, "shadow V"},
        {5, 192, 26, "N of Nuolet"},               {230, 192, 26, "E of Enter"},
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(Pixel(c.x, c.y), c.colour) << c.what;
    // The key help leaves the small font's pen after its 21 characters: an I drawn next, whose ink is
    // its middle column, continues the line at x 314 in the same colour.
    EXPECT_NE(Pixel(315, 192), 26);
    DrawSmallText(MakeText("I"));
    EXPECT_EQ(Pixel(315, 192), 26);
}

TEST_F(BoardScreen, WatermarkBehindTheGridAndTheIndicator) {
    game::SetUpGame();
    int watermark = 0, indicator = 0;
    for (int y = 85; y < 115; ++y)
        for (int x = 40; x < 300; ++x) watermark += Pixel(x, y) == 251;
    for (int y = 8; y < 17; ++y)
        for (int x = 45; x < 53; ++x) indicator += Pixel(x, y) == 15;
    EXPECT_GT(watermark, 500);
    EXPECT_GT(indicator, 5);
    EXPECT_EQ(Pixel(50, 90), 25);  // a grid line crosses the watermark and stays on top
    EXPECT_EQ(game::PlayerText.chars[0], '0' + game::CurrentPlayer);
}

TEST_F(BoardScreen, FirstMoverIsOneOrTwo) {
    int seen[3] = {};
    for (int i = 0; i < 40; ++i) {
        SetUp();
        headless::SetTimeOfDay({10, static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i * 7 % 60), 0});
        SeedRandom();
        game::SetUpGame();
        ASSERT_TRUE(game::CurrentPlayer == 1 || game::CurrentPlayer == 2);
        ++seen[game::CurrentPlayer];
    }
    EXPECT_GT(seen[1], 5);
    EXPECT_GT(seen[2], 5);
}

int PlayMatch(const std::string& script) {
    headless::Reset();
    game::ResetGameState();
    UseScript(script);
    try {
        game::MainSequence();
    } catch (const headless::ProgramExit& exit) {
        return exit.code;
    }
}

const std::string kFirstMoverWins = FirstMoverWins();

TEST(WholeMatch, AWinThenADrawThenQuit) {
    const int code = PlayMatch(". " + kFirstMoverWins + " x K Esc Esc");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(game::Match.score[1] + game::Match.score[2], 1);
    EXPECT_EQ(game::Match.winner, 0);  // the last game was a draw
    EXPECT_EQ(game::GameOver, 0);
    for (game::CellState cell : game::Board) ASSERT_EQ(cell, 0);  // cleared after the last results screen
}

TEST(WholeMatch, ScoresCarryOverAndEscNeverChangesThem) {
    const std::string game = kFirstMoverWins + " x";
    const int code = PlayMatch(". " + game + " Enter " + game + " k Esc Enter " + game + " e");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(game::Match.score[1] + game::Match.score[2], 3);
    EXPECT_EQ(game::Match.winner == 1 || game::Match.winner == 2, true);
}

TEST(WholeMatch, EachPlayerWinsOnceWithThisSeed) {
    // At this time of day player 1 moves first in the first game and the other player wins the second.
    headless::Reset();
    const std::string script = ". " + kFirstMoverWins + " x Enter " + SecondMoverWins() + " x K Esc e";
    game::ResetGameState();
    headless::SetTimeOfDay({8, 15, 30, 25});
    UseScript(script);
    int code = -1;
    try {
        game::MainSequence();
    } catch (const headless::ProgramExit& exit) {
        code = exit.code;
    }
    EXPECT_EQ(code, 0);
    EXPECT_EQ(game::Match.score[1], 1);
    EXPECT_EQ(game::Match.score[2], 1);
    EXPECT_EQ(game::Match.winner, 0);
}

TEST(WholeMatch, KeysDuringThePulseNeverReachTheNextGame) {
    // A burst typed at once while the prompt pulses ends the pulse; the results screen drops it all,
    // so the question is answered by "K", and the next game ends in a draw by its own Esc.
    const int code = PlayMatch(". " + kFirstMoverWins + " [Esc Esc Enter Esc] K Esc Esc");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(game::Match.score[1] + game::Match.score[2], 1);
    EXPECT_EQ(game::Match.winner, 0);
}

}  // namespace
