// The pointer: the cells and the question's letters under a point of the picture, the walk a click makes,
// and whole games played by clicks through the game itself.
#include "pointer/pointer.h"

#include <gtest/gtest.h>

#include <string>

#include "computer/computer.h"
#include "game/screens.h"
#include "game/state.h"
#include "game/texts.h"
#include "support/machine.h"
#include "support/program.h"
#include "text/medium_font.h"

using namespace testing_support;

namespace {

using computer::GameView;
using computer::Screen;
using pointer::Cell;

bool Same(pc::BiosKey a, pc::BiosKey b) { return a.character == b.character && a.scan == b.scan; }

// The middle of a cell's mark area, where a player would click.
int MiddleX(int col) { return game::CellX[col] + 3; }
int MiddleY(int row) { return game::CellY[row] + 3; }

TEST(Points, EveryMarkAreaIsItsOwnCell) {
    for (int c = 1; c <= game::kBoardColumns; ++c) {
        for (int r = 1; r <= game::kBoardRows; ++r) {
            for (int d : {0, 6}) {  // the mark area's first and last pixel
                const auto cell = pointer::CellAtPoint(game::CellX[c] + d, game::CellY[r] + d);
                ASSERT_TRUE(cell.has_value()) << c << "," << r;
                EXPECT_EQ(cell->col, c);
                EXPECT_EQ(cell->row, r);
            }
        }
    }
}

TEST(Points, GridLinesAndTheMarginsAroundTheBoard) {
    // The grid's lines run at x = 10, 20, ..., 310 and y = 20, 30, ..., 190: a line belongs to the cell right
    // of or below it, the last ones to none.
    const struct {
        int x, y;
        int col, row;  // 0: off the board
    } cases[] = {
        {10, 20, 1, 1},   {19, 29, 1, 1}, {20, 30, 2, 2},   {309, 189, 30, 17}, {310, 100, 0, 0},
        {100, 190, 0, 0}, {9, 100, 0, 0}, {100, 19, 0, 0},  {0, 0, 0, 0},       {319, 199, 0, 0},
        {205, 45, 20, 3}, {-1, 25, 0, 0}, {15, 1000, 0, 0},
    };
    for (const auto& c : cases) {
        const auto cell = pointer::CellAtPoint(c.x, c.y);
        EXPECT_EQ(cell.has_value(), c.col != 0) << c.x << "," << c.y;
        if (cell && c.col != 0) {
            EXPECT_EQ(cell->col, c.col) << c.x << "," << c.y;
            EXPECT_EQ(cell->row, c.row) << c.x << "," << c.y;
        }
    }
}

TEST(Points, TheQuestionsLettersAnswerAsTheyAreDrawn) {
    // The question drawn as the results screen draws it, each part in a colour of its own: every pixel of
    // the yes letter's ink answers yes, every one of the no letter's no, and the rest of the text nothing.
    const struct {
        game::Language language;
        char yes, no;  // the letters as drawn, and as typed
    } languages[] = {{game::Language::Finnish, 'K', 'e'}, {game::Language::English, 'Y', 'n'}};
    for (const auto& l : languages) {
        SCOPED_TRACE(l.yes);
        game::SetLanguage(l.language);
        FreshGraphicsMachine();
        const std::string question = game::Text(game::TextId::ReplayQuestion);
        const std::size_t yesAt = question.rfind(l.yes), noAt = question.rfind(l.no);
        ASSERT_LT(yesAt, noAt);
        const struct {
            std::string text;
            std::uint8_t colour;
        } parts[] = {{question.substr(0, yesAt), 1},
                     {std::string(1, l.yes), 2},
                     {question.substr(yesAt + 1, noAt - yesAt - 1), 3},
                     {std::string(1, l.no), 4}};
        SetMediumPen(game::kReplayQuestionX, game::kReplayQuestionY);
        for (const auto& p : parts) {
            SetMediumColour(p.colour);
            DrawMediumText(MakeText(p.text.c_str()));
        }
        int yes = 0, no = 0, others = 0;
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 320; ++x) {
                const std::uint8_t colour = Pixel(x, y);
                if (colour == 0) continue;
                const auto answer = pointer::AnswerAtPoint(x, y);
                if (colour == 2) {
                    ++yes;
                    EXPECT_TRUE(answer && answer->character == l.yes) << x << "," << y;
                } else if (colour == 4) {
                    ++no;
                    EXPECT_TRUE(answer && answer->character == l.no) << x << "," << y;
                } else {
                    ++others;
                    EXPECT_FALSE(answer.has_value()) << x << "," << y << " colour " << int(colour);
                }
            }
        }
        EXPECT_GT(yes, 0);
        EXPECT_GT(no, 0);
        EXPECT_GT(others, 0);
        EXPECT_FALSE(pointer::AnswerAtPoint(160, 100).has_value());
    }
    game::SetLanguage(game::Language::Finnish);
}

// The board of a game: the cursor where the game starts it.
GameView BoardView() {
    GameView view;
    view.screen = Screen::Move;
    view.mover = 1;
    view.cursorCol = 15;
    view.cursorRow = 9;
    return view;
}

// What the game's key loop does with an arrow: the cursor moves round the wrap.
void Apply(GameView& view, pc::BiosKey key) {
    auto wrap = [](int v, int n) { return (v - 1 + n) % n + 1; };
    if (Same(key, kUp)) view.cursorRow = wrap(view.cursorRow - 1, game::kBoardRows);
    if (Same(key, kDown)) view.cursorRow = wrap(view.cursorRow + 1, game::kBoardRows);
    if (Same(key, kLeft)) view.cursorCol = wrap(view.cursorCol - 1, game::kBoardColumns);
    if (Same(key, kRight)) view.cursorCol = wrap(view.cursorCol + 1, game::kBoardColumns);
}

// Frames of a walk, each key read by the game before the next frame; the keys typed.
std::vector<pc::BiosKey> Walk(pointer::Walker& walker, GameView& view, int frames) {
    std::vector<pc::BiosKey> typed;
    for (int f = 0; f < frames; ++f) {
        if (const auto key = walker.OnFrame(view, false)) {
            typed.push_back(*key);
            Apply(view, *key);
        }
    }
    return typed;
}

TEST(Walker, AClickOnACellWalksTheShortestWayThereAndPressesEnter) {
    const struct {
        Cell to;
        int arrows;  // round the wrap where that is shorter
    } cases[] = {{{20, 3}, 11}, {{15, 9}, 0}, {{1, 1}, 22}, {{30, 17}, 15 + 8}, {{2, 16}, 13 + 7}};
    for (const auto& c : cases) {
        pointer::Walker walker;
        GameView view = BoardView();
        EXPECT_FALSE(walker.Click(view, MiddleX(c.to.col), MiddleY(c.to.row)).has_value());
        EXPECT_TRUE(walker.Walking());
        const auto typed = Walk(walker, view, 100);
        ASSERT_EQ(typed.size(), static_cast<std::size_t>(c.arrows + 1)) << c.to.col << "," << c.to.row;
        EXPECT_TRUE(Same(typed.back(), kEnter));
        EXPECT_EQ(view.cursorCol, c.to.col);
        EXPECT_EQ(view.cursorRow, c.to.row);
        EXPECT_FALSE(walker.Walking());
    }
}

TEST(Walker, ATapWalksTheCursorToTheCellAndPlacesOnlyOnTheCursorsOwnCell) {
    const struct {
        Cell to;
        std::size_t keys;  // typed by the tap
        bool placed;
    } cases[] = {{{20, 3}, 11, false}, {{16, 9}, 1, false}, {{1, 1}, 22, false}, {{15, 9}, 1, true}};
    for (const auto& c : cases) {
        pointer::Walker walker;
        GameView view = BoardView();
        EXPECT_FALSE(
            walker.Click(view, MiddleX(c.to.col), MiddleY(c.to.row), pointer::Placing::OnTheCursor).has_value());
        const auto typed = Walk(walker, view, 100);
        ASSERT_EQ(typed.size(), c.keys) << c.to.col << "," << c.to.row;
        EXPECT_EQ(Same(typed.back(), kEnter), c.placed) << c.to.col << "," << c.to.row;
        EXPECT_EQ(view.cursorCol, c.to.col);
        EXPECT_EQ(view.cursorRow, c.to.row);
        EXPECT_FALSE(walker.Walking());
    }
}

TEST(Walker, TypesOnlyOnceTheGameHasReadTheKeyBefore) {
    pointer::Walker walker;
    GameView view = BoardView();
    (void)walker.Click(view, MiddleX(18), MiddleY(9));
    EXPECT_FALSE(walker.OnFrame(view, true).has_value());
    EXPECT_TRUE(walker.Walking());
    const auto first = walker.OnFrame(view, false);
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(Same(*first, kRight));
}

TEST(Walker, AClickDuringAWalkWalksOnFromWhereTheCursorStands) {
    pointer::Walker walker;
    GameView view = BoardView();
    (void)walker.Click(view, MiddleX(1), MiddleY(9));
    EXPECT_EQ(Walk(walker, view, 3).size(), 3u);
    EXPECT_EQ(view.cursorCol, 12);
    (void)walker.Click(view, MiddleX(12), MiddleY(7));
    const auto typed = Walk(walker, view, 100);
    ASSERT_EQ(typed.size(), 3u);
    EXPECT_TRUE(Same(typed[0], kUp));
    EXPECT_TRUE(Same(typed[2], kEnter));
    EXPECT_EQ(view.cursorRow, 7);
}

TEST(Walker, AWalkEndsWhenTheBoardStopsWaitingOrTheTurnPassesAndClicksOffTheBoardDoNothing) {
    pointer::Walker walker;
    GameView view = BoardView();
    (void)walker.Click(view, 5, 5);
    EXPECT_FALSE(walker.Walking());
    (void)walker.Click(view, MiddleX(1), MiddleY(1));
    view.screen = Screen::Other;  // Esc, or a line completed by the other player's key
    EXPECT_FALSE(walker.OnFrame(view, false).has_value());
    EXPECT_FALSE(walker.Walking());
    view.screen = Screen::Move;
    EXPECT_FALSE(walker.OnFrame(view, false).has_value());
    // An Enter from the keyboard during the walk passes the turn: the walk does not go on for the other.
    (void)walker.Click(view, MiddleX(1), MiddleY(1));
    ASSERT_TRUE(walker.OnFrame(view, false).has_value());
    view.mover = 2;
    EXPECT_FALSE(walker.OnFrame(view, false).has_value());
    EXPECT_FALSE(walker.Walking());
}

TEST(Walker, ClicksOnTheOtherScreens) {
    const int yesX = 186, noX = 202, letterY = game::kReplayQuestionY + 4;  // in the middle of the K and the e
    const struct {
        Screen screen;
        int x, y;
        int character;  // -1: nothing typed
    } cases[] = {
        {Screen::Title, 0, 0, 13},
        {Screen::Title, 319, 199, 13},
        {Screen::WinPrompt, 160, 100, 13},
        {Screen::Question, yesX, letterY, 'K'},
        {Screen::Question, noX, letterY, 'e'},
        {Screen::Question, 40, letterY, -1},
        {Screen::Question, 160, 100, -1},
        {Screen::Other, 160, 100, -1},
    };
    for (const auto& c : cases) {
        pointer::Walker walker;
        GameView view;
        view.screen = c.screen;
        const auto key = walker.Click(view, c.x, c.y);
        EXPECT_EQ(key ? key->character : -1, c.character) << int(c.screen) << " at " << c.x << "," << c.y;
        EXPECT_FALSE(walker.Walking());
    }
}

// A whole run of the game with the pointer installed (and the computer, when a side is given), keys and
// clicks from a script; the program's exit code, or -3 when the script ran out.
int Play(const std::string& script, computer::Side side = computer::Side::None) {
    headless::Reset();
    game::ResetGameState();
    headless::SetTimeOfDay({10, 0, 0, 0});
    UseScript(script);
    computer::Options options;
    options.side = side;
    options.level = 1;
    options.lockstep = true;
    computer::Start(options);
    pointer::Start();
    const int code = RunProgram();
    pointer::Stop();
    computer::Stop();
    return code;
}

std::string ClickOn(int col, int row) {
    return " click:" + std::to_string(MiddleX(col)) + "," + std::to_string(MiddleY(row));
}

TEST(InTheGame, AMatchPlayedByClicksAlone) {
    // The title, five in row 9 against four in row 10, "Paina ENTER", then a click beside the letters that
    // does nothing (a key there would start a new game) and one on the e.
    std::string script = "click:160,100";
    for (int c = 15; c <= 19; ++c) {
        script += ClickOn(c, 9);
        if (c < 19) script += ClickOn(c, 10);
    }
    script += " click:160,100 click:120,174 click:202,174";
    EXPECT_EQ(Play(script), 0);
    // Only marks where the clicks were make the first mover's line.
    EXPECT_EQ(game::Match.score[1] + game::Match.score[2], 1);
    EXPECT_NE(game::Match.winner, 0);
}

TEST(InTheGame, AClickOnKPlaysAgain) {
    // A draw by Esc, then K: the second board waits for keys, and the script runs out there.
    EXPECT_EQ(Play(". Esc click:186,174"), -3);
    EXPECT_EQ(game::CurrentPhase, game::Phase::Move);
}

TEST(InTheGame, AClickDuringAWalkTakesTheCursorOnToTheNewCell) {
    // The walk to (1, 1) is two frames on when the second click comes.
    EXPECT_EQ(Play("." + ClickOn(1, 1) + " wait:30" + ClickOn(20, 3)), -3);
    EXPECT_EQ(game::CellAt(1, 1), 0);
    EXPECT_NE(game::CellAt(20, 3), 0);
    EXPECT_EQ(game::CursorCol, 20);
    EXPECT_EQ(game::CursorRow, 3);
}

TEST(InTheGame, ClicksAgainstTheComputer) {
    // The person's clicks come in the person's turns; the computer's marks come between them.
    EXPECT_EQ(Play("." + ClickOn(2, 2) + ClickOn(29, 2) + ClickOn(2, 16), computer::Side::Player2), -3);
    for (const Cell c : {Cell{2, 2}, Cell{29, 2}, Cell{2, 16}}) EXPECT_EQ(game::CellAt(c.col, c.row), 1);
    int noughts = 0;
    for (game::CellState s : game::Board) noughts += s == 2;
    EXPECT_GE(noughts, 2);
}

}  // namespace
