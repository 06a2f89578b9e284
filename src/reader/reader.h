// The game for a screen reader: what a sighted player sees, in Finnish words, from the game's state (never
// the picture): a new game and whose turn it is, each mark placed, a five in a row and its winner, the
// results with the scores and the question, the draw; and on asking, the cursor's cell and its neighbours.
// The online match's process sends them to its players, whose pages say them through their live regions.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "game/state.h"

namespace reader {

// What a sighted player sees of the game while it waits.
struct Sight {
    game::Phase phase = game::Phase::Busy;
    int mover = 0;
    int col = 0, row = 0;  // the cursor, 1-based
    int winner = 0;        // of the last game; 0 for a draw
    int score1 = 0, score2 = 0;
    // A line of five on the board: its player (0 for none), its first cell as the game finds it, and its
    // direction as game::LineDirection counts them, plus one (0 for none).
    int linePlayer = 0, lineCol = 0, lineRow = 0, lineDirection = 0;
    std::array<game::CellState, game::kBoardColumns * game::kBoardRows> cells{};  // as game::Board
};

// The game's state as it is now.
Sight Look();

// What changed from before to now, in words; empty when nothing did that a player would be told.
std::string News(const Sight& before, const Sight& now);

// The cursor's cell, the marks around it and whose turn it is; empty off the board.
std::string Cursor(const Sight& now);

// The news at each of the game's waits, against what it saw at the last one (at first an empty board).
class Watcher {
  public:
    std::string Wait();

  private:
    Sight last_;
};

}  // namespace reader
