// One game on the board: the grid, the marks, the cursor and the turn indicator.
#pragma once

#include <cstdint>

#include "game/state.h"

namespace game {

// Draws the 18 horizontal and 31 vertical grid lines in colour 25.
void DrawGrid();

// Draws the nought when kind is "o" or "O", else the cross, with its top-left cell at (x, y).
void DrawMark(std::int16_t x, std::int16_t y, std::uint8_t colour, std::uint8_t kind);

// Shows the plus-shaped cursor at (x, y), saving what it covers, or puts the saved pixels back.
void DrawCursor(std::int16_t x, std::int16_t y, std::uint8_t colour, bool visible);

// The Enter key: places the mover's mark on an empty cursor cell, passes the turn, then scans for lines.
void PlaceMark();

}  // namespace game
