// Starting and ending the windowed build: the display connection, the terminal, the signals, the exit.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "platform/process.h"
#include "platform/sdl/console_style.h"
#include "platform/sdl/frame_stats.h"
#include "platform/sdl/sdl_internal.h"
#include "platform/sdl/sdl_platform.h"
#include "platform/terminal.h"

namespace sdlpc {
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

void CheckSignals() {
    const int number = caughtSignal;
    if (number != 0) pc::Exit(128 + number);
}

void Start() {
    KeepStandardStreamsOpen();
    InstallSignals();
    pc::TerminalConfigure(stdout, DetectTerminalStyle());

    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The picture is converted and scaled in software into the window's own buffer; OpenGL would only add a copy.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "viivaruutu: cannot open a display (%s); it needs a graphical session\n",
                     SDL_GetError());
        std::exit(1);
    }
    StatsStart();
    StartRetraceClock();
}

}  // namespace sdlpc

namespace pc {

void Exit(int code) {
    sdlpc::CloseWindow();
    SDL_Quit();
    TerminalRestore();
    (void)std::fflush(stdout);
    std::exit(code);
}

}  // namespace pc
