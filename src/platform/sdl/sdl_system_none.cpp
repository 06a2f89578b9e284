// The window's edges without Xlib: SDL's own title, error handling and fullscreen.
#include "platform/sdl/sdl_internal.h"

namespace sdl {

void PrepareSystemWindow(SDL_Window*) {}

void TrapXErrors() {}

std::string UntrapXErrors(SDL_Window*) { return {}; }

bool HasWindowManager(SDL_Window*) { return true; }

void SystemEvent(const SDL_SysWMmsg*) {}

}  // namespace sdl
