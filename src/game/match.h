// The main sequence: start-up, the title, the match loop of games and results, and the shutdown.
#pragma once

#include <cstdint>

#include "runtime/short_text.h"

// The key code that the key loop or the replay question read last.
extern std::uint8_t LastKey;

// 1 once a line has been announced; cleared after each results screen.
extern std::uint16_t GameOver;

// Decimal texts of the two scores, as the board and results screens draw them.
extern ShortText Score1Text;
extern ShortText Score2Text;

// Runs the whole program from the first fade to the farewell; does not return.
[[noreturn]] void MainSequence();

// Reads and discards every waiting key code.
void FlushKeys();

// The common start of the board and results screens: clear, start palette, the screens' own entries.
void PrepareScreen();

// Builds one game's board screen unseen and fades it in.
void SetUpGame();

// Runs one game's key loop until a line is announced or Esc.
void RunKeyLoop();
