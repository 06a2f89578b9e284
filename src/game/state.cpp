// The game's state and its reset.
#include "game/state.h"

#include <cstring>

namespace game {

// Holds the match's shared global state, plus fixed tables that turn 1-based cells into pixels and
// a reset that clears everything but those tables.
CellState Board[kBoardColumns * kBoardRows];

// Column c starts at 10 * c + 2, so column 30 is at 302.
const std::uint16_t CellX[kBoardColumns + 1] = {
    0,   12,  22,  32,  42,  52,  62,  72,  82,  92,  102, 112, 122, 132, 142, 152,
    162, 172, 182, 192, 202, 212, 222, 232, 242, 252, 262, 272, 282, 292, 302,
};
const std::uint16_t CellY[kBoardRows + 1] = {
    0, 22, 32, 42, 52, 62, 72, 82, 92, 102, 112, 122, 132, 142, 152, 162, 172, 182,
};

std::uint16_t CursorCol;
std::uint16_t CursorRow;
PlayerId CurrentPlayer;
ShortText PlayerText;
MatchRecord Match;
std::uint16_t GameOver;
std::uint8_t LastKey;
ShortText Score1Text;
ShortText Score2Text;
Phase CurrentPhase;

// No range check: (2, 1) gives element 17, and so would row 18 of column 1.
CellState& CellAt(int c, int r) { return Board[(c - 1) * kBoardRows + (r - 1)]; }

void ResetGameState() {
    // Zero bytes mean empty cells.
    std::memset(Board, 0, sizeof Board);
    CursorCol = 0;
    CursorRow = 0;
    CurrentPlayer = 0;
    PlayerText = ShortText{};
    Match = MatchRecord{};
    GameOver = 0;
    LastKey = 0;
    Score1Text = ShortText{};
    Score2Text = ShortText{};
    CurrentPhase = Phase::Busy;
}

}  // namespace game
