// Starting and ending the windowed build: the display connection, the terminal, the exit. What the system
// adds (its standard streams, signals and display systems) is in sdl_process_posix.cpp and _windows.cpp.
#include <cstdio>
#include <cstdlib>

#include "formats/recording.h"
#include "platform/key_queue.h"
#include "platform/process.h"
#include "platform/sdl/console_style.h"
#include "platform/sdl/frame_stats.h"
#include "platform/sdl/sdl_internal.h"
#include "platform/sdl/sdl_platform.h"
#include "platform/terminal.h"
#include "platform/vga.h"

namespace sdl {

// The text screen stays this long when no key comes, as the farewell would on a PC's monitor.
constexpr std::int64_t kTextScreenNs = 10000 * kNsPerMs;

void LingerOnTextScreen() {
    // Keys typed before the screen was up are not an answer to it.
    pc::KeyQueueClear();
    WaitUntil(NowNs() + kTextScreenNs, true);
}

void Start(const WindowSetup& setup) {
    SetWindowSetup(setup);
    PrepareProcess();
    pc::TerminalConfigure(stdout, DetectTerminalStyle());

    // main is the program's own, not SDL's stand-in for it (which Windows builds would otherwise need).
    SDL_SetMainReady();
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The picture is converted and scaled in software into the window's own buffer; OpenGL would only add a copy.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    ChooseDisplayDrivers();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) NoDisplay();
    // Gamepads are welcome, not needed: without the subsystem the keyboard alone plays.
    (void)SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
    StatsStart();
    StartRetraceClock();
}

}  // namespace sdl

namespace pc {

void Exit(int code) {
    // A window still open (the close button, a signal) goes down with the process. Destroying it here
    // races with the wake-up message SDL sends to a window whose event wait is ending: the X server
    // answers it with BadWindow, and Xlib's error handler would end the program with code 1 instead.
    formats::RecordingFinish();
    TerminalRestore();
    (void)std::fflush(stdout);
    // A program that ends in text mode leaves its text on the screen for the player to read. Whatever ends
    // that wait (a key, the close button, a signal) comes back here and ends the program at once.
    static bool ending = false;
    if (!ending && code == 0 && sdl::WindowOpen() && VgaMode() == kModeText) {
        ending = true;
        sdl::LingerOnTextScreen();
    }
    ending = true;
    std::exit(code);
}

}  // namespace pc
