// What the computer player may know of the game: a copy of the board, the cursor, the mover and the screen
// that waits for keys, taken from the game's state without changing it.
#pragma once

#include <array>
#include <cstdint>

#include "engine/engine.h"

namespace computer {

inline constexpr int kColumns = 30;
inline constexpr int kRows = 17;

// The screen that waits for keys: the title, the board waiting for the mover, "Paina ENTER", the question.
enum class Screen : std::uint8_t { Other, Title, Move, WinPrompt, Question };

struct GameView {
    Screen screen = Screen::Other;
    int mover = 0;                     // 1 or 2 on the board
    int cursorCol = 1, cursorRow = 1;  // 1-based, as the game counts them
    engine::Position position;         // 0-based cells[y * 30 + x], the engine's own layout
    int marks = 0;                     // cells taken
    std::uint32_t gameSeed = 0;        // what the game seeded its random numbers with
};

// A copy of the game's state as it is now.
GameView ViewGame();

}  // namespace computer
