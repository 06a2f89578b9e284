// The windowed game with a virtual gamepad plugged in, for the window tests under Xvfb: the test types
// the pad's buttons and stick on standard input, one command a line, while the game runs as it always does.
//   press BUTTON | down BUTTON | up BUTTON | axis AXIS VALUE      (SDL's names: a, b, start, dpright, leftx)
#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <thread>

#include "game/match.h"
#include "platform/sdl/sdl_platform.h"

namespace {

// Reads the commands and moves the pad; SDL's joystick calls may come from any thread.
void Drive(SDL_Joystick* pad) {
    char line[128];
    while (std::fgets(line, sizeof line, stdin) != nullptr) {
        char verb[16] = {}, name[32] = {};
        int value = 0;
        if (std::sscanf(line, "%15s %31s %d", verb, name, &value) < 2) continue;
        const SDL_GameControllerButton button = SDL_GameControllerGetButtonFromString(name);
        if (std::strcmp(verb, "axis") == 0) {
            SDL_JoystickSetVirtualAxis(pad, SDL_GameControllerGetAxisFromString(name), static_cast<Sint16>(value));
        } else if (std::strcmp(verb, "down") == 0 || std::strcmp(verb, "press") == 0) {
            SDL_JoystickSetVirtualButton(pad, button, SDL_PRESSED);
            if (std::strcmp(verb, "press") == 0) {
                SDL_Delay(60);
                SDL_JoystickSetVirtualButton(pad, button, SDL_RELEASED);
            }
        } else if (std::strcmp(verb, "up") == 0) {
            SDL_JoystickSetVirtualButton(pad, button, SDL_RELEASED);
        }
    }
}

}  // namespace

int main() {
    sdl::Start(sdl::WindowSetup{});
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
    desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
    desc.name = "Virtual pad";
    const int device = SDL_JoystickAttachVirtualEx(&desc);
    SDL_Joystick* pad = device < 0 ? nullptr : SDL_JoystickOpen(device);
    if (pad == nullptr || !SDL_IsGameController(device)) {
        std::fprintf(stderr, "gamepad_game: no virtual game controller (%s)\n", SDL_GetError());
        return 77;
    }
    std::thread(Drive, pad).detach();
    game::MainSequence();
}
