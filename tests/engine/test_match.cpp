// The match tool's openings and players: the table every match starts from, and what it refuses.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "boards.h"
#include "match.h"

namespace {

TEST(Openings, TheTableIsQuietAndFitsBothBoards) {
    std::ifstream in(VV_OPENINGS);
    std::vector<match::Opening> openings;
    std::string error;
    ASSERT_TRUE(match::ReadOpenings(in, openings, error)) << error;
    EXPECT_GE(openings.size(), 50u);  // a hundred games, each opening once with each player beginning
    for (std::size_t i = 0; i < openings.size(); ++i) {
        for (const auto& [w, h] : {std::pair{30, 17}, std::pair{20, 20}}) {
            engine::Position position = Empty(w, h);
            ASSERT_TRUE(match::Place(openings[i], 1, position)) << "opening " << i + 1 << " on " << w << "x" << h;
            EXPECT_TRUE(match::Quiet(position)) << "opening " << i + 1 << " forces the next move";
        }
    }
}

TEST(Openings, QuietMeansNoFourAndNoOpenThree) {
    // clang-format off
    const std::vector<std::pair<std::vector<std::string>, bool>> cases = {
        {{"..........", "...XX.....", "...O......", ".........."}, true},
        {{"..........", "..OXXX....", "...O......", ".........."}, true},    // a closed three forces nothing
        {{"..........", "...XXX....", "...O......", ".........."}, false},   // an open three
        {{"..........", "...X.XX...", "..........", ".........."}, false},   // a broken one
        {{"..........", "..OXXXX...", "...O......", ".........."}, false},   // a four, closed
        {{"O.........", ".O........", "..O.......", "...O......", ".........."}, false},  // a four at the edge
    };
    // clang-format on
    for (const auto& [rows, quiet] : cases) EXPECT_EQ(match::Quiet(Draw(rows)), quiet) << rows[0] << "/" << rows[1];
}

TEST(Openings, MalformedTablesAreRefusedByLine) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"0,0 1,1\n1;2\n", "line 2"}, {"0,0 a,b\n", "line 1"},  {"# only a comment\n\n", "no openings"},
        {"0,0 1,2,3\n", "line 1"},    {"0,0 99,0\n", "line 1"}, {"0,0 1\n", "line 1"},
    };
    for (const auto& [text, where] : cases) {
        std::istringstream in(text);
        std::vector<match::Opening> openings;
        std::string error;
        EXPECT_FALSE(match::ReadOpenings(in, openings, error)) << text;
        EXPECT_NE(error.find(where), std::string::npos) << text << ": " << error;
    }
    std::istringstream good("# a comment\n0,0 1,-1  # the second stone\n\n-2,2\n");
    std::vector<match::Opening> openings;
    std::string error;
    ASSERT_TRUE(match::ReadOpenings(good, openings, error)) << error;
    ASSERT_EQ(openings.size(), 2u);
    EXPECT_EQ(openings[0].size(), 2u);
    EXPECT_EQ(openings[0][1].y, -1);
}

TEST(Openings, StonesAlternateFromTheFirstPlayersAndTheGameGoesOnFromThem) {
    // The first player's stones make an open four: it wins with its next stone, whatever the second does.
    // Stones given to the wrong side would hand the second player the four and the game.
    const match::Opening fours{{-2, 0}, {-2, 3}, {-1, 0}, {0, 3}, {0, 0}, {2, 3}, {1, 0}};
    for (int firstStone : {1, 2}) {
        match::Game game;
        game.opening = fours;
        game.firstStone = firstStone;
        const match::Result result = match::Play(game);
        EXPECT_EQ(result.outcome, match::Outcome::kFirstWins) << "first stone " << firstStone;
        EXPECT_EQ(result.moves, 9) << "first stone " << firstStone;
        EXPECT_FALSE(result.illegal);
    }
    engine::Position small = Empty(5, 5);
    EXPECT_FALSE(match::Place(match::Opening{{0, 0}, {3, 0}}, 1, small));  // outside
    EXPECT_FALSE(match::Place(match::Opening{{0, 0}, {0, 0}}, 1, small));  // on another stone
}

TEST(Players, NamesOnTheCommandLine) {
    struct Case {
        const char* text;
        bool valid;
        int level, threads, milliseconds;
    };
    const std::vector<Case> cases = {
        {"4", true, 4, 1, 0},   {"4x3@500", true, 4, 3, 500}, {"3@200", true, 3, 1, 200}, {"2x4", true, 2, 4, 0},
        {"0", true, 0, 1, 0},   {"5", false, 0, 0, 0},        {"0x2", false, 0, 0, 0},    {"4@", false, 0, 0, 0},
        {"x3", false, 0, 0, 0}, {"4x0", false, 0, 0, 0},      {"4@3x2", false, 0, 0, 0},  {"4x3@5q", false, 0, 0, 0},
        {"-1", false, 0, 0, 0}, {"", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        match::Player player;
        ASSERT_EQ(match::ParsePlayer(c.text, player), c.valid) << c.text;
        if (!c.valid) continue;
        EXPECT_EQ(player.level, c.level) << c.text;
        EXPECT_EQ(player.threads, c.threads) << c.text;
        EXPECT_EQ(player.milliseconds, c.milliseconds) << c.text;
    }
}

}  // namespace
