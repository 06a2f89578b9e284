// The windowed build's process on Windows: Ctrl+C and Ctrl+Break, and the display system SDL has there.
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "platform/process.h"
#include "platform/sdl/sdl_internal.h"

namespace sdl {
namespace {

volatile std::sig_atomic_t caughtSignal = 0;

extern "C" void OnSignal(int number) {
    caughtSignal = number;
    // The C library gives a handler back to the default after each signal.
    (void)std::signal(number, OnSignal);
}

}  // namespace

void PrepareProcess() {
    (void)std::signal(SIGINT, OnSignal);
    (void)std::signal(SIGTERM, OnSignal);
    (void)std::signal(SIGBREAK, OnSignal);
}

void CheckSignals() {
    const int number = caughtSignal;
    if (number != 0) pc::Exit(128 + number);
}

void ChooseDisplayDrivers() {}

void NoDisplay() {
    std::fprintf(stderr, "viivaruutu: cannot open a window (%s)\n", SDL_GetError());
    SDL_Quit();
    std::exit(1);
}

}  // namespace sdl
