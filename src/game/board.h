// One game on the board: the cells, the cursor, the marks, the turn and its indicator.
#pragma once

#include <cstdint>

#include "runtime/short_text.h"

inline constexpr int kBoardColumns = 30;
inline constexpr int kBoardRows = 17;

// 0 empty, 1 player 1's cross, 2 player 2's nought.
using CellState = std::uint8_t;

// 1 or 2 for a player; 0 means no winner.
using PlayerId = std::uint8_t;

// The 510 cells, column after column: cell (c, r) is element (c - 1) * 17 + (r - 1).
extern CellState Board[kBoardColumns * kBoardRows];

// Top-left pixel of the 7 x 7 mark and cursor area of each column 1..30 and row 1..17 (index 0 unused).
extern const std::uint16_t CellX[kBoardColumns + 1];
extern const std::uint16_t CellY[kBoardRows + 1];

extern std::uint16_t CursorCol;
extern std::uint16_t CursorRow;
extern PlayerId CurrentPlayer;
extern ShortText PlayerText;

// The cell at column c (1..30) and row r (1..17).
CellState& CellAt(int c, int r);

// Draws the 18 horizontal and 31 vertical grid lines in colour 25.
void DrawGrid();

// Draws the nought when kind is "o" or "O", else the cross, with its top-left cell at (x, y).
void DrawMark(std::int16_t x, std::int16_t y, std::uint8_t colour, std::uint8_t kind);

// Shows the plus-shaped cursor at (x, y), saving what it covers, or puts the saved pixels back.
void DrawCursor(std::int16_t x, std::int16_t y, std::uint8_t colour, bool visible);

// The Enter key: places the mover's mark on an empty cursor cell, passes the turn, then scans for lines.
void PlaceMark();
