// Starting the windowed build's platform: called by main before the game's first step.
#pragma once

namespace sdlpc {

// Opens the display connection, sets up the terminal and the signals, and starts the retrace clock.
// Without a display it says so in one line on standard error and exits with code 1.
void Start();

}  // namespace sdlpc
