// The windowed build's process on a POSIX system: its standard streams, SIGINT and SIGTERM, and the
// display systems of X, Wayland and the console.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "platform/process.h"
#include "platform/sdl/sdl_internal.h"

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

void PrepareProcess() {
    KeepStandardStreamsOpen();
    InstallSignals();
}

void CheckSignals() {
    const int number = caughtSignal;
    if (number != 0) pc::Exit(128 + number);
}

// The display systems to try: those the environment names, then the console's own. SDL's stand-ins that
// show nothing (offscreen, dummy) are left out, so that without a display the game says so and ends; an
// explicit SDL_VIDEODRIVER still decides.
void ChooseDisplayDrivers() {
    if (std::getenv("SDL_VIDEODRIVER") != nullptr) return;
    const bool x11 = std::getenv("DISPLAY") != nullptr, wayland = std::getenv("WAYLAND_DISPLAY") != nullptr;
    const char* drivers = "KMSDRM";
    if (x11 && wayland) {
        drivers = "x11,wayland,KMSDRM";
    } else if (x11) {
        drivers = "x11,KMSDRM";
    } else if (wayland) {
        drivers = "wayland,KMSDRM";
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers);
}

void NoDisplay() {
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

}  // namespace sdl
