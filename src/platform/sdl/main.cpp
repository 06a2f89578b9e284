// The windowed game: reads its options, starts the platform, then the main sequence runs the whole program.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "computer/computer.h"
#include "game/match.h"
#include "platform/sdl/sdl_platform.h"

namespace {

[[noreturn]] void Fail(const char* message) {
    std::fprintf(stderr, "viivaruutu: %s\n", message);
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    computer::Options options;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--computer") == 0) {
            if (!hasValue || !computer::ParseSide(argv[++i], options.side)) Fail("--computer takes 1, 2 or both");
        } else if (std::strcmp(argv[i], "--level") == 0) {
            if (!hasValue || !computer::ParseLevel(argv[++i], options.level)) Fail("--level takes 1, 2 or 3");
        }
    }
    sdlpc::Start();
    computer::Start(options);
    MainSequence();
}
