// The computer player's copy of the game's state: the only place that reads it.
#include "computer/game_view.h"

#include "game/state.h"
#include "runtime/runtime.h"

namespace computer {

static_assert(kColumns == kBoardColumns && kRows == kBoardRows);

namespace {

Screen ScreenOf(Phase phase) {
    switch (phase) {
        case Phase::Title:
            return Screen::Title;
        case Phase::Move:
            return Screen::Move;
        case Phase::WinPrompt:
            return Screen::WinPrompt;
        case Phase::Question:
            return Screen::Question;
        case Phase::Busy:
            break;
    }
    return Screen::Other;
}

}  // namespace

GameView ViewGame() {
    GameView view;
    view.screen = GameOver == 0 || CurrentPhase != Phase::Move ? ScreenOf(CurrentPhase) : Screen::Other;
    view.mover = CurrentPlayer;
    view.cursorCol = CursorCol;
    view.cursorRow = CursorRow;
    view.gameSeed = RandomSeed();
    view.position.width = kColumns;
    view.position.height = kRows;
    for (int c = 1; c <= kColumns; ++c) {
        for (int r = 1; r <= kRows; ++r) {
            const CellState cell = CellAt(c, r);
            view.position.cells[static_cast<std::size_t>((r - 1) * kColumns + (c - 1))] = cell;
            view.marks += cell != 0;
        }
    }
    return view;
}

}  // namespace computer
