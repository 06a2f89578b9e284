// Starting and ending the windowed build: the display connection, the terminal, the signals, the exit.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <csignal>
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
namespace {

volatile std::sig_atomic_t caughtSignal = 0;

extern "C" void OnSignal(int number) { caughtSignal = number; }

// A closed standard stream would let the display connection take its number, and console text would
// then go into that connection.
void KeepStandardStreamsOpen() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) == -1) (void)open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    }
}

// The display systems to try: those the environment names, then the console's own. SDL's stand-ins that
// show nothing (offscreen, dummy) are left out, so that without a display the game says so and ends; an
// explicit SDL_VIDEODRIVER still decides.
const char* DisplayDrivers() {
    const bool x11 = std::getenv("DISPLAY") != nullptr, wayland = std::getenv("WAYLAND_DISPLAY") != nullptr;
    if (x11 && wayland) return "x11,wayland,KMSDRM";
    if (x11) return "x11,KMSDRM";
    if (wayland) return "wayland,KMSDRM";
    return "KMSDRM";
}

[[noreturn]] void NoDisplay() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr) display = std::getenv("WAYLAND_DISPLAY");
    if (display == nullptr) {
        std::fprintf(stderr,
                     "viivaruutu: no display to open a window on (DISPLAY is not set); start it in a "
                     "desktop session\n");
    } else {
        std::fprintf(stderr, "viivaruutu: cannot open the display %s (%s)\n", display, SDL_GetError());
    }
    SDL_Quit();
    std::exit(1);
}

void InstallSignals() {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: a sleeping wait wakes up and looks at the signal
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A broken standard output loses the farewell, nothing more; the write's error is ignored.
    signal(SIGPIPE, SIG_IGN);
}

}  // namespace

// The text screen stays this long when no key comes, as the farewell would on a PC's monitor.
constexpr std::int64_t kTextScreenNs = 10000 * kNsPerMs;

void LingerOnTextScreen() {
    // Keys typed before the screen was up are not an answer to it.
    pc::KeyQueueClear();
    WaitUntil(NowNs() + kTextScreenNs, true);
}

void CheckSignals() {
    const int number = caughtSignal;
    if (number != 0) pc::Exit(128 + number);
}

void Start(const WindowSetup& setup) {
    SetWindowSetup(setup);
    KeepStandardStreamsOpen();
    InstallSignals();
    pc::TerminalConfigure(stdout, DetectTerminalStyle());

    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The picture is converted and scaled in software into the window's own buffer; OpenGL would only add a copy.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (std::getenv("SDL_VIDEODRIVER") == nullptr) SDL_SetHint(SDL_HINT_VIDEODRIVER, DisplayDrivers());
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
