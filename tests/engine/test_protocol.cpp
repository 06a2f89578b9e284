// The tournament protocol of the brain: its answers, its board, and what it does with bad input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pbrain/protocol.h"

namespace {

// A brain whose move is the first empty cell, and which remembers what it was allowed.
struct Fixture {
    std::chrono::milliseconds budget{-1};
    pbrain::Allowance allowance;
    int moves = 0;
    pbrain::Brain brain{[this](const engine::Position& position, const pbrain::Allowance& given) {
                            budget = given.budget;
                            allowance = given;
                            ++moves;
                            for (int y = 0; y < position.height; ++y)
                                for (int x = 0; x < position.width; ++x)
                                    if (position.cells[static_cast<std::size_t>(y * position.width + x)] == 0)
                                        return engine::Move{x, y};
                            return engine::Move{};
                        },
                        "name=\"test\""};

    // Feeds the lines and returns every answer in order.
    std::vector<std::string> Say(const std::vector<std::string>& lines) {
        std::vector<std::string> out;
        for (const std::string& line : lines) brain.Feed(line, out);
        return out;
    }
    int Stone(int x, int y) const {
        const engine::Position& p = brain.Board();
        return p.cells[static_cast<std::size_t>(y * p.width + x)];
    }
};

using Lines = std::vector<std::string>;

TEST(Protocol, PlaysAGameOfTurnsAndBoards) {
    Fixture f;
    EXPECT_EQ(f.Say({"RECTSTART 30,17", "BEGIN", "TURN 1,0", "turn 3, 0"}), (Lines{"OK", "0,0", "2,0", "4,0"}));
    EXPECT_EQ(f.Stone(0, 0), 1);
    EXPECT_EQ(f.Stone(1, 0), 2);
    // Only the last stone comes back, whoever's it is; an earlier one is refused and stays.
    EXPECT_EQ(f.Say({"TAKEBACK 4,0", "TAKEBACK 1,0", "TAKEBACK 3,0"}).at(1).rfind("ERROR", 0), 0u);
    EXPECT_EQ(f.Stone(1, 0), 2);
    EXPECT_EQ(f.Stone(3, 0), 0);
    EXPECT_EQ(f.Say({"TAKEBACK 2,0"}), (Lines{"OK"}));
    // BOARD replaces the stones: 1 the brain's, 2 the other side's; the brain moves after DONE.
    EXPECT_EQ(f.Say({"BOARD", "0,0,2", "1,0,1", "DONE"}), (Lines{"2,0"}));
    EXPECT_EQ(f.Stone(0, 0), 2);
    // The board's stones came in the order given, the brain's move last.
    EXPECT_EQ(f.Say({"TAKEBACK 1,0"}).at(0).rfind("ERROR", 0), 0u);
    EXPECT_EQ(f.Say({"TAKEBACK 2,0", "TAKEBACK 1,0", "TAKEBACK 0,0"}), (Lines{"OK", "OK", "OK"}));
    EXPECT_EQ(f.Say({"RESTART", "ABOUT"}), (Lines{"OK", "name=\"test\""}));
    EXPECT_EQ(f.Stone(0, 0), 0);
    f.Say({"END"});
    EXPECT_TRUE(f.brain.Ended());
    EXPECT_TRUE(f.Say({"TURN 5,5"}).empty());
}

TEST(Protocol, RefusesBadInputAndKeepsItsBoard) {
    struct Case {
        std::string line;
        const char* answer;  // the start of the answer
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"TURN 30,0", "ERROR"}, {"TURN 0,17", "ERROR"}, {"TURN -1,2", "ERROR"}, {"TURN 1", "ERROR"},
        {"TURN 1,2,3", "ERROR"}, {"TURN x,y", "ERROR"}, {"TURN 99999999999999999999,1", "ERROR"},
        {"TURN 0,0", "ERROR"},                  // the brain's own stone is there
        {"TAKEBACK 9,9", "ERROR"}, {"DONE", "ERROR"}, {"BEGIN", "ERROR"},
        {"START 4", "ERROR"}, {"START 31", "ERROR"}, {"RECTSTART 30", "ERROR"}, {"RECTSTART 40,10", "ERROR"},
        {"INFO rule 1", "ERROR"}, {"INFO rule 4", "ERROR"}, {"INFO timeout_turn soon", "ERROR"},
        {"JUMP 1,1", "UNKNOWN"}, {std::string(5000, 'A'), "ERROR"},
    };
    // clang-format on
    for (const Case& c : cases) {
        Fixture f;
        f.Say({"RECTSTART 30,17", "BEGIN"});
        const engine::Position before = f.brain.Board();
        const Lines answer = f.Say({c.line});
        ASSERT_EQ(answer.size(), 1u) << c.line;
        EXPECT_EQ(answer[0].rfind(c.answer, 0), 0u) << c.line << " -> " << answer[0];
        EXPECT_EQ(f.brain.Board().cells, before.cells) << c.line;
        EXPECT_EQ(f.brain.Board().width, before.width) << c.line;
        EXPECT_EQ(f.moves, 1) << c.line;
    }
}

TEST(Protocol, CommandsBeforeStartAndBadBoardLines) {
    Fixture f;
    for (const char* line : {"BEGIN", "TURN", "BOARD", "RESTART", "TAKEBACK"})
        EXPECT_EQ(f.Say({std::string(line) + " 1,1"}), (Lines{std::string("ERROR ") + line + " before START"}));
    EXPECT_EQ(f.moves, 0);
    // Inside BOARD a bad line is refused and skipped; the good ones still make the board.
    const Lines answer = f.Say({"START 15", "BOARD", "1,1,1", "1,1,2", "2,2,3", "20,1,1", "3,3", "2,2,2", "DONE"});
    ASSERT_EQ(answer.size(), 6u);
    EXPECT_EQ(answer[0], "OK");
    for (std::size_t i = 1; i < 5; ++i) EXPECT_EQ(answer[i].rfind("ERROR", 0), 0u) << answer[i];
    EXPECT_EQ(answer[5], "0,0");
    EXPECT_EQ(f.Stone(1, 1), 1);
    EXPECT_EQ(f.Stone(2, 2), 2);
}

TEST(Protocol, FullBoardGetsAnErrorNotAMove) {
    Fixture f;
    f.Say({"START 5", "BOARD"});
    for (int i = 0; i < 24; ++i)
        f.Say({std::to_string(i % 5) + "," + std::to_string(i / 5) + "," + std::to_string(1 + (i / 2) % 2)});
    EXPECT_EQ(f.Say({"DONE"}), (Lines{"4,4"}));
    EXPECT_EQ(f.Say({"TAKEBACK 4,4", "TURN 4,4"}), (Lines{"OK", "ERROR no move: the board is full"}));
}

TEST(Protocol, ThreadsAndMemoryReachTheChooser) {
    Fixture f;
    EXPECT_TRUE(f.Say({"INFO thread_num 3", "INFO max_memory 83886080", "START 20"}) == Lines{"OK"});
    f.Say({"BEGIN"});
    EXPECT_EQ(f.allowance.threads, 3);
    EXPECT_EQ(f.allowance.memory, 83886080u);
    // Zero is the protocol's "no limit"; a bad number is refused and the last good one kept.
    EXPECT_EQ(f.Say({"INFO max_memory 0", "INFO thread_num many"}).size(), 1u);
    f.Say({"TURN 5,5"});
    EXPECT_EQ(f.allowance.memory, 0u);
    EXPECT_EQ(f.allowance.threads, 3);
}

TEST(Protocol, TurnTimeBecomesTheBudget) {
    struct Case {
        Lines info;
        long long budget;
    };
    const std::vector<Case> cases = {
        {{}, 0},                            // no clock: the level's own limit
        {{"INFO timeout_turn 1000"}, 900},  // a tenth kept back
        {{"INFO timeout_turn 100"}, 50},    // at least 50 ms kept back
        {{"INFO timeout_turn 0"}, 1},       // as fast as it can
        {{"INFO timeout_turn 5000", "INFO timeout_match 100000", "INFO time_left 8000"}, 1000},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.Say(c.info);
        f.Say({"START 20", "BEGIN"});
        EXPECT_EQ(f.budget.count(), c.budget) << (c.info.empty() ? "" : c.info.back());
    }
}

}  // namespace
