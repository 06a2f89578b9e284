// pbrain-viivaruutu: the engine as a brain of the gomoku tournament protocol on standard input and output.
//   pbrain-viivaruutu [--level 1|2|3]    (default 3)
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "pbrain/protocol.h"
#include "pbrain/stdio_loop.h"

int main(int argc, char** argv) {
    int level = 3;
    if (argc == 3 && std::strcmp(argv[1], "--level") == 0 && argv[2][0] >= '1' && argv[2][0] <= '3' &&
        argv[2][1] == '\0') {
        level = argv[2][0] - '0';
    } else if (argc != 1) {
        std::fprintf(stderr, "usage: pbrain-viivaruutu [--level 1|2|3]\n");
        return 2;
    }
    std::uint64_t seed = 1;
    pbrain::Brain brain(
        [&](const engine::Position& position, std::chrono::milliseconds budget) {
            engine::Settings settings;
            settings.level = level;
            settings.seed = seed++;
            settings.budget = budget;
            return engine::ChooseMove(position, 1, settings);
        },
        "name=\"viivaruutu\", version=\"2.0\", author=\"Viivaruutu 2\", country=\"FI\"");
    return pbrain::RunOnStdio(brain);
}
