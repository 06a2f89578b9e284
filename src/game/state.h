// The game's state in one place: the board, the cursor, the turn, the match record and the texts drawn
// from them, and which screen is waiting for keys. Other code reads it; the game's modules write it.
#pragma once

#include <cstdint>

#include "runtime/short_text.h"

namespace game {

inline constexpr int kBoardColumns = 30;
inline constexpr int kBoardRows = 17;

// 0 empty, 1 player 1's cross, 2 player 2's nought.
using CellState = std::uint8_t;

// 1 or 2 for a player; 0 means no winner.
using PlayerId = std::uint8_t;

struct MatchRecord {
    PlayerId winner;        // of the game that ended last; 0 after Esc (a draw)
    std::int16_t score[3];  // games won, indexed by PlayerId 1 and 2 (element 0 unused)
};

// What the program is waiting for, so that a key source that follows the game knows when to type.
enum class Phase : std::uint8_t {
    Busy,       // drawing, fading or pausing: keys typed now wait in the buffer or are dropped later
    Title,      // the title waits for any key
    Move,       // a game is on the board: its key loop reads the mover's keys
    WinPrompt,  // "Paina ENTER" pulses until a key
    Question,   // the results screen waits for K, E, Enter or Esc
};

// The 510 cells, column after column: cell (c, r) is element (c - 1) * 17 + (r - 1).
extern CellState Board[kBoardColumns * kBoardRows];

// Top-left pixel of the 7 x 7 mark and cursor area of each column 1..30 and row 1..17 (index 0 unused).
extern const std::uint16_t CellX[kBoardColumns + 1];
extern const std::uint16_t CellY[kBoardRows + 1];

extern std::uint16_t CursorCol;
extern std::uint16_t CursorRow;
extern PlayerId CurrentPlayer;
extern ShortText PlayerText;

extern MatchRecord Match;

// 1 once a line has been announced; cleared after each results screen. The game's own 16-bit word, as its
// key loop tests it, so a flag in a word rather than a bool.
extern std::uint16_t GameOver;

// The key code that the key loop or the replay question read last.
extern std::uint8_t LastKey;

// Decimal texts of the two scores, as the board and results screens draw them.
extern ShortText Score1Text;
extern ShortText Score2Text;

extern Phase CurrentPhase;

// The cell at column c (1..30) and row r (1..17).
CellState& CellAt(int c, int r);

// Everything above as at the start of a run: an empty board, no scores, no texts.
void ResetGameState();

}  // namespace game
