// The computer player's copy of the game's state: the only place that reads it.
#include "computer/game_view.h"

#include "game/state.h"
#include "runtime/runtime.h"

namespace computer {

// Each call builds a fresh snapshot by value from the game's globals, so the player's decisions
// work on a copy and never write back. The loops and the index below rely on both board sizes
// agreeing.
static_assert(kColumns == game::kBoardColumns && kRows == game::kBoardRows);

namespace {

Screen ScreenOf(game::Phase phase) {
    switch (phase) {
        case game::Phase::Title:
            return Screen::Title;
        case game::Phase::Move:
            return Screen::Move;
        case game::Phase::WinPrompt:
            return Screen::WinPrompt;
        case game::Phase::Question:
            return Screen::Question;
        case game::Phase::Busy:
            break;
    }
    return Screen::Other;
}

}  // namespace

GameView ViewGame() {
    GameView view;
    // Once GameOver is set, a phase still at Move is reported as Other, so HoldsTurn is false and
    // no move is planned on a finished board.
    view.screen =
        game::GameOver == 0 || game::CurrentPhase != game::Phase::Move ? ScreenOf(game::CurrentPhase) : Screen::Other;
    view.mover = game::CurrentPlayer;
    view.cursorCol = game::CursorCol;
    view.cursorRow = game::CursorRow;
    view.gameSeed = RandomSeed();
    view.position.width = kColumns;
    view.position.height = kRows;
    for (int c = 1; c <= kColumns; ++c) {
        for (int r = 1; r <= kRows; ++r) {
            const game::CellState cell = game::CellAt(c, r);
            // The game counts from 1, the engine from 0: column 3, row 2 lands in cell 1 * 30 + 2
            // = 32.
            view.position.cells[static_cast<std::size_t>((r - 1) * kColumns + (c - 1))] = cell;
            // Player::OnBoard compares this count with its plan's to notice a changed position.
            view.marks += cell != 0;
        }
    }
    return view;
}

}  // namespace computer
