// The windowed game: starts the platform, then the main sequence runs the whole program.
#include "game/match.h"
#include "platform/sdl/sdl_platform.h"

int main() {
    sdlpc::Start();
    MainSequence();
}
