// What the engine plays: the tactics every level keeps to, wins by fours and threes at level 3, and its
// answers to boards of any size.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "boards.h"
#include "engine/board.h"
#include "engine/engine.h"
#include "engine/guard.h"
#include "engine/threats.h"
#include "match.h"
#include "opponent.h"
#include "support/sanitizers.h"

namespace {

// Under the sanitizers, where a search runs many times slower, the tactics are played by one seed and
// level 4 (level 3's code with larger counts, its threads tried below) is left to the plain build.
constexpr int kTopLevel = testing_support::kSanitized ? 3 : engine::kHighestLevel;
const std::vector<std::uint64_t> kSeeds =
    testing_support::kSanitized ? std::vector<std::uint64_t>{1} : std::vector<std::uint64_t>{1, 2, 3};

using Cells = std::set<std::pair<int, int>>;

// A budget (0: none) trades the level's own counts for a clock, where only the move's legality matters.
engine::Move Choose(const engine::Position& position, int player, int level, std::uint64_t seed = 1,
                    std::chrono::milliseconds budget = std::chrono::milliseconds(0)) {
    engine::Settings settings;
    settings.level = level;
    settings.seed = seed;
    settings.budget = budget;
    settings.capped = false;  // the level's own answer, however loaded the machine running the tests
    settings.threads = 1;     // and the same answer every time
    return engine::ChooseMove(position, player, settings);
}

struct Tactic {
    const char* name;
    std::vector<std::string> rows;
    Cells good;    // the moves that keep to the tactic
    int from = 2;  // the lowest level that keeps to it: the other side's wins by threes are level 3's
};

// clang-format off
// O's double three at (12,3) on its diagonal from (10,1) and its broken line from (9,6) is not the end of it:
// taking that cell still loses to O's other threes. So, a search deep enough shows, do the far end of the
// diagonal (9,0) and the gap of the broken line (10,5), which a search of a few hundred thousand positions
// takes for defences: X has no move that holds here.
const std::vector<std::string> kBlockLoses = {
    "...........X......",
    "..........O.......",
    "......XOXXXO......",
    "........XOO.......",
    ".......XO.XO......",
    "......OOXO.X......",
    "......O..O........",
    ".....X.....X......",
    "..................",
    "..................",
    "..................",
    ".................."};

// X (player 1) is to move in each. Lines of O that are no threat give X something else to think about.
const std::vector<Tactic> kTactics = {
    {"takes a five though it must block one",
     {"..............",
      "..OOOO........",
      "..............",
      "....XXXX......",
      "..............",
      ".............."}, {{3, 3}, {8, 3}}},
    {"takes a five in the gap of a broken four",
     {"..............",
      "...XX.XX......",
      "...OOO........",
      "..........O...",
      "..............",
      ".............."}, {{5, 1}}},
    {"blocks a four",
     {"..............",
      "..XOOOO.......",
      "..............",
      "....X.X.......",
      ".....X........",
      ".............."}, {{7, 1}}},
    {"blocks a diagonal four at the board's edge",
     {"O.............",
      ".O............",
      "..O...........",
      "...O..........",
      "..X...........",
      ".X..........X."}, {{4, 4}}},
    {"blocks an open three",
     {"..............",
      "..............",
      "....OOO.......",
      "..............",
      "...X.X..X.....",
      ".............."}, {{3, 2}, {7, 2}, {2, 2}, {8, 2}}},
    {"blocks a broken three in its gap or at its ends",
     {"..............",
      "..............",
      "...OO.O.......",
      "..............",
      "...X...X.X....",
      ".............."}, {{5, 2}, {2, 2}, {7, 2}}},
    {"makes a four-three",
     {"..............",
      "..OXXX........",
      "......X.......",
      "......X.......",
      "..O......O....",
      ".........O...."}, {{6, 1}}},
    // O's two twos cross for a double three; a three of X's own on the column it already holds is the one
    // answer that keeps the initiative.
    {"answers a double three in the making with a three of its own",
     {"...............",
      "...............",
      ".......O.......",
      ".......O.......",
      "...............",
      ".....OO........",
      "...............",
      "..X.........X..",
      "...X........X..",
      "..............."}, {{12, 5}, {12, 6}}, 3},
};
// clang-format on

// The cells where X's stone leaves O no open four to make, or makes X a four.
bool Answers(engine::Position position, engine::Move move) {
    At(position, move.x, move.y) = 1;
    const auto board = Build(position);
    return board->Count(2, engine::kCellOpenFour) == 0 || board->Count(1, engine::kCellFive) > 0;
}

TEST(Tactics, EverySearchingLevelKeepsToThem) {
    for (const Tactic& tactic : kTactics) {
        const engine::Position position = Draw(tactic.rows);
        for (int level = tactic.from; level <= kTopLevel; ++level) {
            for (std::uint64_t seed : kSeeds) {
                const engine::Move move = Choose(position, 1, level, seed);
                EXPECT_TRUE(tactic.good.count({move.x, move.y}) == 1)
                    << tactic.name << ", level " << level << ": played " << move.x << "," << move.y;
            }
        }
    }
}

TEST(Tactics, TheBeginnerTakesItsFivesButMissesSomeBlocks) {
    // Over many seeds: its own five every time; their four and their open three blocked mostly, not always.
    const engine::Position five = Draw(kTactics[0].rows), four = Draw(kTactics[2].rows), three = Draw(kTactics[4].rows);
    int fourBlocked = 0, threeBlocked = 0;
    constexpr int kTries = 60;
    for (std::uint64_t seed = 0; seed < kTries; ++seed) {
        const engine::Move move = Choose(five, 1, 1, seed);
        EXPECT_TRUE(kTactics[0].good.count({move.x, move.y}) == 1) << "seed " << seed;
        engine::Position after = four;
        const engine::Move block = Choose(four, 1, 1, seed);
        At(after, block.x, block.y) = 1;
        fourBlocked += Build(after)->Count(2, engine::kCellFive) == 0;
        threeBlocked += Answers(three, Choose(three, 1, 1, seed));
    }
    EXPECT_GT(fourBlocked, kTries / 2);
    EXPECT_LT(fourBlocked, kTries);
    EXPECT_GT(threeBlocked, kTries / 5);
    EXPECT_LT(threeBlocked, kTries);
}

TEST(Tactics, AnOpenThreeMayWaitForOwnFours) {
    // X has a four to make and no five point waits for O: the four, or a block, and nothing else.
    const engine::Position position = Draw({
        "..............",
        "..OXXX........",
        "..............",
        "....OOO.......",
        "..............",
        "..............",
    });
    for (int level = 2; level <= kTopLevel; ++level) {
        const engine::Move move = Choose(position, 1, level);
        const bool four = move.y == 1 && (move.x == 6 || move.x == 7);
        EXPECT_TRUE(four || Answers(position, move)) << "level " << level << ": " << move.x << "," << move.y;
    }
}

// A win by n fours on a 30 x 17 board: a staircase of lines, each four's stone the first stone of the next
// line, every line closed at its start so that only the last one opens into an open four. Lines down have
// their gap first and lines across last, so that no diagonal lines up by chance.
engine::Position FourStaircase(int n) {
    engine::Position position = Empty(30, 17);
    int x = 6, y = 1;
    // The first line: three stones across, closed on the left, its five point to the right of them.
    At(position, x - 5, y) = 2;
    for (int k = 2; k <= 4; ++k) At(position, x - k, y) = 1;
    if (n == 1) At(position, x - 5, y) = 0;  // an open three: one open four ends it
    for (int line = 2; line <= n; ++line) {
        const bool down = line % 2 == 0;
        const int dx = down ? 0 : 1, dy = down ? 1 : 0;
        if (line < n) At(position, x - dx, y - dy) = 2;
        for (int k : down ? std::vector<int>{2, 3} : std::vector<int>{1, 2}) At(position, x + k * dx, y + k * dy) = 1;
        if (line == n) {
            // The last line is an open three with the four's stone: its stones sit next to each other.
            for (int k = 1; k <= 3; ++k) At(position, x + k * dx, y + k * dy) = 0;
            At(position, x + dx, y + dy) = 1;
            At(position, x + 2 * dx, y + 2 * dy) = 1;
        }
        x += 4 * dx;
        y += 4 * dy;
    }
    return position;
}

// Plays `attacker` against the test opponent from `position`; the attacker's moves until its five, or -1.
// *fours tells whether each of them before the five left a five point, that is, made a four.
int MovesToWin(engine::Position position, int attacker, int level, int most, bool* fours = nullptr) {
    if (fours != nullptr) *fours = true;
    for (int turn = 0; turn < 2 * most; ++turn) {
        const int player = turn % 2 == 0 ? attacker : engine::Other(attacker);
        const engine::Move move =
            player == attacker ? Choose(position, player, level) : opponent::ChooseMove(position, player, 5);
        if (move.x < 0 || At(position, move.x, move.y) != 0) return -1;
        At(position, move.x, move.y) = static_cast<std::uint8_t>(player);
        if (match::MakesFive(position, move.x, move.y)) return player == attacker ? turn / 2 + 1 : -1;
        if (player == attacker && fours != nullptr) {
            if (Build(position)->Count(attacker, engine::kCellFive) == 0) *fours = false;
        }
    }
    return -1;
}

TEST(Threats, LevelThreeFindsEveryWinByFoursUpToSevenMoves) {
    for (int n = 1; n <= 7; ++n) {
        // n fours, the last an open four, then the five; other fours may win as well, but fours it must be.
        bool fours = false;
        EXPECT_GT(MovesToWin(FourStaircase(n), 1, 3, 2 * n + 2, &fours), 0) << n << " fours";
        EXPECT_TRUE(fours) << n << " fours";
    }
}

// Wins by threes for X, who is to move: no four to make in either; a double three, and threes that lead to
// one. With the colours swapped they are the other side's wins that a move of X's must stop.
const std::vector<std::vector<std::string>> kWinsByThrees = {
    {"...............", "...............", ".......X.......", ".......X.......", "...............", ".....XX........",
     "...............", "..O.........O..", "...O........O..", "..............."},
    {"...............", "...............", "...............", "....X..X.......", "...............", "......X.X......",
     "...............", "..O.........O..", "...O........O..", "..............."},
};

std::vector<std::string> Swapped(std::vector<std::string> rows) {
    for (std::string& row : rows)
        for (char& c : row) c = c == 'X' ? 'O' : c == 'O' ? 'X' : c;
    return rows;
}

TEST(Threats, LevelThreeFindsWinsByThrees) {
    for (const auto& rows : kWinsByThrees) {
        const engine::Position position = Draw(rows);
        ASSERT_LT(engine::FindVcf(*Build(position), 1, engine::Limits{20}), 0) << "the fixture has a win by fours";
        const int moves = MovesToWin(position, 1, 3, 8);
        EXPECT_GT(moves, 0) << rows[3];
        EXPECT_LE(moves, 6) << rows[3];  // up to four threats, then the five
    }
}

// The rows of a tactic of the table, by its name.
std::vector<std::string> TacticRows(const std::string& name) {
    for (const Tactic& tactic : kTactics)
        if (tactic.name == name) return tactic.rows;
    return {};
}

// The game of kBlockLoses two moves earlier, before X's (11,0) and O's (10,1): there X's main search alone
// plays (7,6) and loses to O's threes.
std::vector<std::string> SearchAloneLoses() {
    std::vector<std::string> rows = kBlockLoses;
    rows[0][11] = rows[1][10] = '.';
    return rows;
}

TEST(Threats, LevelsThreeAndFourStopTheOtherSidesWinsByThrees) {
    std::vector<std::vector<std::string>> boards;
    for (const auto& rows : kWinsByThrees) boards.push_back(Swapped(rows));
    // From games: O's win takes three threes or more, beyond what the main search sees in its count of
    // positions.
    boards.push_back({"...........", "...........", "...........", ".....X.....", "....OOOX...", "...O.X.....",
                      "......X....", "...........", "...........", "..........."});
    boards.push_back({"...........", "...........", "...........", "......X....", "....X.O....", ".....XOX...",
                      "...O.XO....", ".....O.....", "...........", "...........", "..........."});
    boards.push_back(SearchAloneLoses());
    for (const auto& rows : boards) {
        const engine::Position position = Draw(rows);
        const engine::Limits deep{8, 200000};
        ASSERT_GE(engine::FindVct(*Build(position), 2, deep), 0) << "O has no win by threes to stop: " << rows[3];
        for (int level = 3; level <= kTopLevel; ++level) {
            engine::Position after = position;
            const engine::Move move = Choose(position, 1, level);
            At(after, move.x, move.y) = 1;
            const auto board = Build(after);
            EXPECT_LT(engine::FindVct(*board, 2, deep), 0)
                << "level " << level << " played " << move.x << "," << move.y << ": " << rows[3];
        }
    }
}

struct NoWin {
    const char* name;
    std::vector<std::string> rows;
    engine::CellShape threat;  // what X has that would win, were it not for the defence
};

// X (player 1) is to move in each and has no win by threats, for the defence has a move that a faulty
// search leaves out. X has no four to make on the board as it is.
// clang-format off
const std::vector<NoWin> kNoWins = {
    // The double three at (6,4) is answered by their four-three at (13,7): after our block at (14,7) they
    // make an open four first.
    {"their counter-four answers our double three",
     {"...............",
      "...............",
      "......X........",
      "......X........",
      "....XX.........",
      ".............O.",
      ".............O.",
      ".........XOOO..",
      "...............",
      "..............."}, engine::kCellThreeThree},
    // The double three is answered by the open four their open three makes.
    {"their open four answers our double three",
     {"...............",
      "...............",
      "......X........",
      "......X........",
      "....XX.........",
      "...............",
      "...............",
      "..........OOO..",
      "...............",
      "..............."}, engine::kCellThreeThree},
    // The four-three at (4,1) is blocked at (5,1) with a four of theirs; our block of it at (5,0) is no four,
    // so they stop our three next. At depth 1 their four stands at the search's horizon, our open three
    // beside it.
    {"our block of their four is no four",
     {"...............",
      "OXXX...........",
      "....XO.........",
      "....XO.........",
      ".....O.........",
      ".....X.........",
      "...............",
      "..............."}, engine::kCellFourThree},
};
// clang-format on

TEST(Threats, NoWinWhereTheDefenceHolds) {
    std::vector<NoWin> boards = kNoWins;
    // The first board with a broken four of theirs added: our forced block of it at (13,7) is no threat, so the
    // double three has to wait.
    boards.push_back(kNoWins[0]);
    boards.back().name = "our forced block is no threat";
    boards.back().rows[7][14] = 'O';
    for (const NoWin& board : boards) {
        const auto built = Build(Draw(board.rows));
        ASSERT_GT(built->Count(1, board.threat), 0) << board.name << ": the fixture lost its threat";
        // Every depth up to level 3's, so that their four falls at the search's horizon at one of them.
        for (int depth = 1; depth <= 12; ++depth)
            EXPECT_LT(engine::FindVcf(*built, 1, engine::Limits{depth}), 0) << board.name << ", VCF to depth " << depth;
        for (int depth = 1; depth <= 4; ++depth)
            EXPECT_LT(engine::FindVct(*built, 1, engine::Limits{depth}), 0) << board.name << ", VCT to depth " << depth;
    }
}

// The guard on its own, with level 3's counts: X (player 1) is to move and O has a win by threes. It must
// keep every defence and drop the moves that lose, however the main search would rank them.
TEST(Guard, KeepsTheDefencesAndDropsTheMovesThatLose) {
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        Cells keep, drop;
    };
    const std::vector<Case> cases = {
        {"the plain block loses", kBlockLoses, {}, {{12, 3}, {12, 6}, {13, 4}}},
        {"a three of our own",
         TacticRows("answers a double three in the making with a three of its own"),
         {{12, 5}, {12, 6}},
         {{7, 4}, {7, 5}, {4, 5}}},
        {"the search's own move loses", SearchAloneLoses(), {{12, 6}}, {{7, 6}}},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.rows.empty()) << c.name;
        const auto board = Build(Draw(c.rows));
        const std::uint64_t before = board->Hash();
        engine::Report report;
        const std::vector<int> kept = engine::Guard(*board, 1, true, engine::Limits{6, 300000}, &report.nodes);
        EXPECT_EQ(board->Hash(), before) << c.name << ": the board changed";
        Cells got;
        for (int cell : kept) got.insert({board->X(cell), board->Y(cell)});
        for (const auto& cell : c.keep)
            EXPECT_EQ(got.count(cell), 1u) << c.name << ": dropped the defence " << cell.first << "," << cell.second;
        for (const auto& cell : c.drop)
            EXPECT_EQ(got.count(cell), 0u) << c.name << ": kept the loss " << cell.first << "," << cell.second;
    }
}

TEST(Guard, RaisesNoFalseAlarm) {
    // The first two of kNoWins, colours swapped: O has a double three to make, but X's four-three or open four
    // comes first. Every move of X's is safe, so the guard keeps all the cells it tries.
    for (std::size_t i = 0; i < 2; ++i) {
        const auto board = Build(Draw(Swapped(kNoWins[i].rows)));
        ASSERT_GT(board->Count(2, kNoWins[i].threat), 0) << kNoWins[i].name;
        engine::Report report;
        const std::vector<int> kept = engine::Guard(*board, 1, true, engine::Limits{6, 300000}, &report.nodes);
        EXPECT_EQ(kept.size(), 24u) << kNoWins[i].name;
    }
}

TEST(Answers, AreLegalOnBoardsOfAnySize) {
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{30, 17}, {30, 30}, {1, 1}, {9, 3}, {3, 9}}) {
        engine::Position position = Empty(w, h);
        for (int turn = 0; turn < w * h; ++turn) {
            const int player = turn % 2 + 1;
            const int level = turn % 7 == 0 ? 3 : turn % 3 == 0 ? 2 : 1;  // every level, level 3 now and then
            // Under the sanitizers a clock keeps the searches short: the move's legality is what counts here.
            const engine::Move move = Choose(position, player, level, static_cast<std::uint64_t>(turn),
                                             std::chrono::milliseconds(testing_support::kSanitized ? 60 : 0));
            ASSERT_TRUE(move.x >= 0 && move.y >= 0 && move.x < w && move.y < h) << w << "x" << h << " turn " << turn;
            ASSERT_EQ(At(position, move.x, move.y), 0);
            At(position, move.x, move.y) = static_cast<std::uint8_t>(player);
            if (match::MakesFive(position, move.x, move.y)) break;
        }
    }
}

TEST(Answers, NoMoveForAFullOrBadBoard) {
    engine::Position full = Empty(5, 5);
    for (int i = 0; i < 25; ++i) full.cells[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(1 + (i / 2) % 2);
    engine::Position wide = Empty(31, 5), unknownStone = Empty(5, 5), zero = Empty(0, 7);
    unknownStone.cells[3] = 7;
    for (const engine::Position& position : {full, wide, unknownStone, zero}) EXPECT_EQ(Choose(position, 1, 2).x, -1);
    EXPECT_EQ(Choose(Empty(5, 5), 3, 2).x, -1);
}

TEST(Answers, SameSeedSameMoveOtherSeedsVary) {
    // A quiet opening: no move is forced, so the seed may choose.
    const engine::Position position = Draw({
        "...............",
        "...............",
        "......O........",
        ".....XX........",
        "......O........",
        "...............",
        "...............",
    });
    for (int level = 1; level <= 3; ++level) {
        const engine::Move a = Choose(position, 1, level, 11), b = Choose(position, 1, level, 11);
        EXPECT_TRUE(a.x == b.x && a.y == b.y) << "level " << level;
    }
    std::set<std::pair<int, int>> seen;
    for (std::uint64_t seed = 0; seed < 12; ++seed) {
        const engine::Move move = Choose(position, 1, 1, seed);
        seen.insert({move.x, move.y});
    }
    EXPECT_GT(seen.size(), 1u);
}

TEST(Answers, StopEndsTheSearchAtOnce) {
    engine::Position position = Empty(30, 17);
    At(position, 14, 8) = 1;
    At(position, 15, 9) = 2;
    At(position, 13, 9) = 1;
    // Level 4 on four threads: the helpers stop with the first thread, at the flag or at the budget's end.
    for (const bool flag : {true, false}) {
        for (int level = 3; level <= engine::kHighestLevel; ++level) {
            const std::atomic<bool> stop{flag};
            engine::Settings settings;
            settings.level = level;
            settings.threads = level == engine::kHighestLevel ? 4 : 1;
            settings.budget = std::chrono::milliseconds(flag ? 60000 : 300);
            engine::Report report;
            const auto start = std::chrono::steady_clock::now();
            const engine::Move move = engine::ChooseMove(position, 2, settings, &stop, &report);
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(flag ? 3 : 5)) << level;
            ASSERT_GE(move.x, 0) << level;
            EXPECT_EQ(At(position, move.x, move.y), 0) << level;
            if (!flag) {
                EXPECT_GT(report.depth, 2) << level;
            }
        }
    }
}

TEST(Match, LevelsBeatTheOpponent) {
    // A short slice of `make match-ai`: both stones, both first players (under the sanitizers, one game of
    // each player beginning, for a game of level 3 there takes minutes).
    const int games = testing_support::kSanitized ? 2 : 4;
    const match::Tally three = match::Run(match::Player{3}, match::Player{0}, games, 3, games).all;
    EXPECT_EQ(three.wins, games);
    const match::Tally two = match::Run(match::Player{2}, match::Player{0}, games, 3, games).all;
    EXPECT_GE(two.wins, games * 3 / 4);
    EXPECT_EQ(three.illegal + two.illegal, 0);
}

}  // namespace
