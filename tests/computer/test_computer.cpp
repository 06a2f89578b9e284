// The computer player: its walk round the wrap, its pace and turn on the board, the demonstration, the
// person's keys during its turn, and games played through the game itself.
#include "computer/computer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "game/match.h"
#include "game/state.h"
#include "game/texts.h"
#include "platform/key_queue.h"
#include "platform/terminal.h"
#include "platform/typist.h"
#include "support/machine.h"
#include "support/program.h"

using namespace testing_support;

namespace {

using computer::GameView;
using computer::Screen;

constexpr pc::BiosKey kK{'K', 37};  // Shift+K
constexpr pc::BiosKey kY{'Y', 21};  // Shift+Y

bool Same(pc::BiosKey a, pc::BiosKey b) { return a.character == b.character && a.scan == b.scan; }

// The board of a fresh game: the cursor in the middle, the mover given.
GameView BoardView(int mover) {
    GameView view;
    view.screen = Screen::Move;
    view.mover = mover;
    view.cursorCol = 15;
    view.cursorRow = 9;
    view.position.width = computer::kColumns;
    view.position.height = computer::kRows;
    return view;
}

// What the game does with a key on the board: the arrows move the cursor round the wrap, Enter places the
// mover's mark on an empty cell and passes the turn, Esc leaves the board.
void Apply(GameView& view, pc::BiosKey key) {
    if (Same(key, kEsc)) view.screen = Screen::Other;
    auto wrap = [](int v, int n) { return (v - 1 + n) % n + 1; };
    if (Same(key, kUp)) view.cursorRow = wrap(view.cursorRow - 1, computer::kRows);
    if (Same(key, kDown)) view.cursorRow = wrap(view.cursorRow + 1, computer::kRows);
    if (Same(key, kLeft)) view.cursorCol = wrap(view.cursorCol - 1, computer::kColumns);
    if (Same(key, kRight)) view.cursorCol = wrap(view.cursorCol + 1, computer::kColumns);
    if (Same(key, kEnter)) {
        auto& cell = view.position.cells[static_cast<std::size_t>((view.cursorRow - 1) * 30 + view.cursorCol - 1)];
        if (cell == 0) {
            cell = static_cast<std::uint8_t>(view.mover);
            ++view.marks;
            view.mover = 3 - view.mover;
        }
    }
}

TEST(Walk, StepsOfTheShortestWayRoundTheWrap) {
    const struct {
        int col, row, toCol, toRow;
        pc::BiosKey key;
    } cases[] = {
        {1, 5, 30, 5, kLeft},  {30, 5, 1, 5, kRight}, {1, 1, 1, 17, kUp},     {1, 17, 1, 1, kDown},
        {5, 5, 20, 5, kRight}, {5, 5, 21, 5, kLeft},  {3, 1, 3, 9, kDown},    {3, 1, 3, 10, kUp},
        {1, 1, 2, 2, kRight},  {2, 1, 2, 2, kDown},   {15, 9, 15, 9, kEnter},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(Same(computer::StepTowards(c.col, c.row, c.toCol, c.toRow), c.key))
            << c.col << "," << c.row << " to " << c.toCol << "," << c.toRow;
    }
}

TEST(Walk, EveryWalkTakesTheFewestKeys) {
    GameView view = BoardView(1);
    for (int fromCol = 1; fromCol <= 30; fromCol += 3) {
        for (int fromRow = 1; fromRow <= 17; fromRow += 2) {
            for (int toCol = 1; toCol <= 30; ++toCol) {
                for (int toRow = 1; toRow <= 17; ++toRow) {
                    view.cursorCol = fromCol;
                    view.cursorRow = fromRow;
                    const int dc = std::abs(toCol - fromCol), dr = std::abs(toRow - fromRow);
                    const int fewest = std::min(dc, 30 - dc) + std::min(dr, 17 - dr);
                    int keys = 0;
                    for (;; ++keys) {
                        const pc::BiosKey key = computer::StepTowards(view.cursorCol, view.cursorRow, toCol, toRow);
                        if (Same(key, kEnter)) break;
                        ASSERT_LE(keys, fewest);
                        Apply(view, key);
                    }
                    ASSERT_EQ(keys, fewest) << fromCol << "," << fromRow << " to " << toCol << "," << toRow;
                    ASSERT_EQ(view.cursorCol, toCol);
                    ASSERT_EQ(view.cursorRow, toRow);
                }
            }
        }
    }
}

TEST(Options, SidesAndLevels) {
    computer::Side side = computer::Side::None;
    int level = 0;
    EXPECT_TRUE(computer::ParseSide("1", side) && side == computer::Side::Player1);
    EXPECT_TRUE(computer::ParseSide("2", side) && side == computer::Side::Player2);
    EXPECT_TRUE(computer::ParseSide("both", side) && side == computer::Side::Both);
    for (const char* bad : {"", "0", "3", "12", "Both", "1 ", "-1"})
        EXPECT_FALSE(computer::ParseSide(bad, side)) << bad;
    for (const char* good : {"1", "2", "3", "4"}) EXPECT_TRUE(computer::ParseLevel(good, level)) << good;
    EXPECT_EQ(level, 4);
    for (const char* bad : {"", "0", "5", "22", "x", "1.5"}) EXPECT_FALSE(computer::ParseLevel(bad, level)) << bad;
}

// Keys the player types over frames, applied to the view as the game would; the frames they came at.
struct Typed {
    std::vector<pc::BiosKey> keys;
    std::vector<std::uint64_t> frames;
};

Typed Play(computer::Player& player, GameView& view, std::uint64_t frames, std::uint64_t from = 0) {
    Typed typed;
    for (std::uint64_t f = from; f < from + frames; ++f) {
        if (const auto key = player.OnFrame(view, f, false)) {
            typed.keys.push_back(*key);
            typed.frames.push_back(f);
            Apply(view, *key);
        }
    }
    return typed;
}

// Options for a player whose searches the frames wait for, so that each test sees the same keys.
computer::Options Lockstep(computer::Side side) {
    computer::Options options;
    options.side = side;
    options.lockstep = true;
    return options;
}

TEST(OnTheBoard, PausesThenWalksAtItsPaceAndEntersAnEmptyCell) {
    computer::Player player(Lockstep(computer::Side::Player2), 0);
    GameView view = BoardView(2);
    view.cursorCol = 1;  // far from the middle, where an engine plays on an empty board
    view.cursorRow = 1;
    EXPECT_TRUE(player.HoldsTurn(view));
    const Typed typed = Play(player, view, 400);
    ASSERT_FALSE(typed.keys.empty());
    EXPECT_GE(typed.frames.front(), computer::kPauseFrames);
    for (std::size_t i = 1; i < typed.frames.size(); ++i)
        EXPECT_GE(typed.frames[i] - typed.frames[i - 1], computer::kStepFrames);
    EXPECT_TRUE(Same(typed.keys.back(), kEnter));
    for (std::size_t i = 0; i + 1 < typed.keys.size(); ++i) EXPECT_FALSE(Same(typed.keys[i], kEnter));
    EXPECT_EQ(view.marks, 1);  // the Enter placed a mark: the cell was empty
    EXPECT_EQ(view.mover, 1);
    EXPECT_FALSE(player.HoldsTurn(view));
}

TEST(OnTheBoard, OnARealClockTheFramesGoOnUntilTheSearchIsDone) {
    // As in the window: each frame only asks whether the search on its thread has finished.
    computer::Options options;
    options.side = computer::Side::Player2;
    computer::Player player(options, 0);
    GameView view = BoardView(2);
    std::uint64_t frame = 0;
    while (view.marks == 0 && frame < 20000) {
        if (const auto key = player.OnFrame(view, frame++, false)) Apply(view, *key);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_EQ(view.marks, 1);
    EXPECT_EQ(view.mover, 1);
}

TEST(OnTheBoard, TellsWhenItStartsAndStopsThinking) {
    static std::vector<bool> told;
    told.clear();
    {
        computer::Options options = Lockstep(computer::Side::Player2);
        options.thinking = [](bool thinking) { told.push_back(thinking); };
        computer::Player player(options, 0);
        GameView view = BoardView(2);
        for (std::uint64_t f = 0; f < computer::kPauseFrames - 1; ++f) (void)player.OnFrame(view, f, false);
        EXPECT_EQ(told, std::vector<bool>{true});  // from its turn's first frame, through the pause
        (void)Play(player, view, 400, computer::kPauseFrames - 1);
        EXPECT_EQ(told, (std::vector<bool>{true, false}));  // once the move is chosen, before the walk
        (void)player.OnFrame(view, 1000, false);            // the person's turn: nothing to say
        view.mover = 2;
        ++view.marks;
        (void)player.OnFrame(view, 1001, false);
        EXPECT_EQ(told, (std::vector<bool>{true, false, true}));
    }
    // A player that goes while it thinks (the window closing, the game ending) leaves no stale text.
    EXPECT_EQ(told, (std::vector<bool>{true, false, true, false}));
}

TEST(OnTheBoard, NeverTypesForThePersonNorBesideAWaitingKey) {
    computer::Player player(Lockstep(computer::Side::Player1), 0);
    GameView view = BoardView(2);
    EXPECT_FALSE(player.HoldsTurn(view));
    EXPECT_TRUE(Play(player, view, 1000).keys.empty());

    // Its own turn, but the game has not read the last key yet: it waits.
    view.mover = 1;
    view.cursorCol = 1;
    for (std::uint64_t f = 1000; f < 2000; ++f) ASSERT_FALSE(player.OnFrame(view, f, true).has_value()) << f;
    EXPECT_FALSE(Play(player, view, 400, 2000).keys.empty());
}

TEST(OnTheBoard, BothSidesPlayInTurn) {
    computer::Player player(Lockstep(computer::Side::Both), 0);
    GameView view = BoardView(1);
    Play(player, view, 3000);
    EXPECT_GE(view.marks, 6);
    int ones = 0, twos = 0;
    for (std::uint8_t cell : view.position.cells) (cell == 1 ? ones : cell == 2 ? twos : ones) += cell != 0;
    EXPECT_LE(std::abs(ones - twos), 1);
}

TEST(OnTheBoard, AFullBoardEndsTheGameWithEsc) {
    computer::Player player(Lockstep(computer::Side::Player2), 0);
    GameView view = BoardView(2);
    // Columns in pairs of one player: no row, column or diagonal holds five of one mark.
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 30; ++x)
            view.position.cells[static_cast<std::size_t>(y * 30 + x)] =
                static_cast<std::uint8_t>(1 + ((x / 2 + y) % 2));
    view.marks = 510;
    const Typed typed = Play(player, view, 200);
    ASSERT_EQ(typed.keys.size(), 1u);
    EXPECT_TRUE(Same(typed.keys[0], kEsc));
}

TEST(AroundTheBoard, OnlyTheDemonstrationAnswersAfterThreeSeconds) {
    const struct {
        Screen screen;
        pc::BiosKey answer;
        game::Language language = game::Language::Finnish;
    } cases[] = {{Screen::Title, kEnter},
                 {Screen::WinPrompt, kEnter},
                 {Screen::Question, kK},
                 {Screen::Question, kY, game::Language::English}};
    for (const auto& c : cases) {
        game::SetLanguage(c.language);
        for (const computer::Side side : {computer::Side::Player1, computer::Side::Player2, computer::Side::Both}) {
            computer::Options options;
            options.side = side;
            computer::Player player(options, 0);
            GameView view = BoardView(side == computer::Side::Player1 ? 1 : 2);
            view.screen = c.screen;
            EXPECT_FALSE(player.HoldsTurn(view));
            const Typed typed = Play(player, view, 2000, 100);
            if (side != computer::Side::Both) {
                EXPECT_TRUE(typed.keys.empty()) << int(c.screen);
                continue;
            }
            ASSERT_EQ(typed.keys.size(), 1u) << int(c.screen);
            EXPECT_TRUE(Same(typed.keys[0], c.answer)) << int(c.screen);
            EXPECT_EQ(typed.frames[0], 100 + computer::kDemoFrames);
        }
    }
    game::SetLanguage(game::Language::Finnish);
}

// A typist that holds the turn while told to, and types nothing itself.
bool holding = false;
const pc::Typist kHolder{[] { return holding; }, [](std::uint64_t) {}};

TEST(PersonsKeys, OnlyEscReachesTheBufferDuringTheTypistsTurn) {
    FreshGraphicsMachine();
    pc::AddTypist(&kHolder);
    holding = true;
    EXPECT_FALSE(pc::KeyQueuePush(kEnter));
    EXPECT_FALSE(pc::KeyQueuePush(kLeft));
    EXPECT_FALSE(pc::KeyQueuePush(Char('k')));
    EXPECT_TRUE(pc::KeyQueuePush(kEsc));
    EXPECT_TRUE(pc::KeyQueuePushFromTypist(kEnter));
    holding = false;
    EXPECT_TRUE(pc::KeyQueuePush(kLeft));
    const std::uint8_t expected[] = {27, 13, 0, 75};
    for (std::uint8_t code : expected) EXPECT_EQ(ReadKeyCode(), code);
    pc::RemoveTypist(&kHolder);
}

TEST(PersonsKeys, ATypistThatNeverTypesEndsTheRunInsteadOfHanging) {
    FreshGraphicsMachine();
    UseScript("Enter");
    pc::AddTypist(&kHolder);
    holding = true;
    EXPECT_THROW(ReadKeyCode(), headless::ScriptEnded);
    EXPECT_GE(headless::VirtualNs(), formats::kMaxWaitMs * 1000000);
    holding = false;
    pc::RemoveTypist(&kHolder);
}

// A whole match in the game itself: the person's keys come from a script, the computer plays player 2.
int PlayAgainstTheComputer(const std::string& script, computer::Side side, pc::TimeOfDay time) {
    headless::Reset();
    game::ResetGameState();
    headless::SetTimeOfDay(time);
    UseScript(script);
    computer::Options options;
    options.side = side;
    options.level = 1;
    options.lockstep = true;
    computer::Start(options);
    const int code = RunProgram();
    computer::Stop();
    return code;
}

int Marks(game::CellState who) {
    int n = 0;
    for (game::CellState c : game::Board) n += c == who;
    return n;
}

TEST(InTheGame, TheComputersMarksAppearWithoutKeysAndThePersonsArrowsWaitTheirTurn) {
    // Arrows and Enter typed at once every half second, whoever's turn it is: during the computer's turn they
    // are turned away, so its moves land where it walks, and the marks stay one apart.
    std::string script = ".";
    // Few enough rounds that the first game still runs: the computer wins against these keys before long.
    for (int i = 0; i < 9; ++i) script += " wait:500 [Up Up Up Enter]";
    script += " wait:500";
    EXPECT_EQ(PlayAgainstTheComputer(script, computer::Side::Player2, {10, 0, 0, 0}), -3);
    EXPECT_GE(Marks(2), 4);
    EXPECT_LE(std::abs(Marks(1) - Marks(2)), 1);
}

TEST(InTheGame, EscEndsTheComputersTurnAsADraw) {
    // The person's Left and Enter are turned away; the Esc comes while the computer is still walking.
    const int code =
        PlayAgainstTheComputer(". wait:200 [Left Enter] wait:100 Esc e", computer::Side::Both, {10, 0, 0, 0});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(game::Match.winner, 0);
    EXPECT_EQ(game::Match.score[1] + game::Match.score[2], 0);
}

TEST(InTheGame, TheDemonstrationPlaysOnByItself) {
    // Nothing but time: the demonstration leaves the title, plays, answers "Paina ENTER" and the question.
    const int code = PlayAgainstTheComputer(". wait:600000", computer::Side::Both, {10, 0, 0, 0});
    EXPECT_EQ(code, -3);
    EXPECT_GE(game::Match.score[1] + game::Match.score[2], 1);
}

}  // namespace
