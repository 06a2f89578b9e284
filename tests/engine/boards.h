// Positions drawn as text for the engine's tests: X is player 1, O player 2, anything else empty.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <memory>

#include "engine/board.h"
#include "engine/engine.h"

// Takes the width from the first row, so the rows must all be equally long: a longer one would
// spill into the next row's cells.
inline engine::Position Draw(const std::vector<std::string>& rows) {
    engine::Position position;
    position.height = static_cast<int>(rows.size());
    position.width = rows.empty() ? 0 : static_cast<int>(rows[0].size());
    for (std::size_t y = 0; y < rows.size(); ++y) {
        for (std::size_t x = 0; x < rows[y].size(); ++x) {
            const char c = rows[y][x];
            // Cells are packed row by row at the board's own width: in a drawing 14 wide, (3, 2)
            // is cell 2 * 14 + 3 = 31.
            position.cells[y * static_cast<std::size_t>(position.width) + x] = c == 'X' ? 1 : c == 'O' ? 2 : 0;
        }
    }
    return position;
}

// An empty width x height board.
inline engine::Position Empty(int width, int height) {
    engine::Position position;
    position.width = width;
    position.height = height;
    return position;
}

// Returns a reference, so a test sets a stone by assignment. Coordinates are not checked: on a
// board 5 wide, (5, 0) is the cell of (0, 1).
inline std::uint8_t& At(engine::Position& position, int x, int y) {
    return position.cells[static_cast<std::size_t>(y * position.width + x)];
}

inline std::uint8_t At(const engine::Position& position, int x, int y) {
    return position.cells[static_cast<std::size_t>(y * position.width + x)];
}

// The engine's own board of a position.
inline std::unique_ptr<engine::Board> Build(const engine::Position& position) {
    auto board = std::make_unique<engine::Board>(position.width, position.height);
    // Stones go in row by row, not in the order of play.
    for (int y = 0; y < position.height; ++y)
        for (int x = 0; x < position.width; ++x)
            if (At(position, x, y) != 0) board->Place(board->Index(x, y), At(position, x, y));
    return board;
}
