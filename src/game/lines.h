// Five in a row: the scan after every move, the struck line and its pulsing prompt, and the point it scores.
#pragma once

#include <cstdint>

#include "game/state.h"

namespace game {

// The four directions the scan tests from each cell, in the order it tests them.
enum class LineDirection : std::uint8_t { Up, Right, UpRight, UpLeft };

// Looks for five of one player's marks in a line, row by row; announces the first one found.
void ScanForLines();

// True when the five cells from (c, r) in the direction all lie on the board and hold player's mark.
bool LineAt(PlayerId player, int c, int r, LineDirection direction);

// Strikes the line through, pulses its prompt until a key, fades out and scores the win.
void AnnounceWin(PlayerId player, int c, int r, LineDirection direction);

// The pulse of palette entry 200 in grey, one level per retrace, until a key is waiting.
void PulseUntilKey();

}  // namespace game
