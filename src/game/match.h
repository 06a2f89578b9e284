// The main sequence: start-up, the title, the match loop of games and results, and the shutdown.
#pragma once

namespace game {

// Runs the whole program from the first fade to the farewell; does not return.
[[noreturn]] void MainSequence();

// Builds one game's board screen unseen and fades it in.
void SetUpGame();

// Runs one game's key loop until a line is announced or Esc.
void RunKeyLoop();

}  // namespace game
