// pbrain-opponent: the engine's test opponent as a brain of the gomoku tournament protocol, for the
// manager script to play the engine against.
//   pbrain-opponent [--seed N]
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "opponent.h"
#include "pbrain/protocol.h"
#include "pbrain/stdio_loop.h"

int main(int argc, char** argv) {
    std::uint64_t seed = 1;
    if (argc == 3 && std::strcmp(argv[1], "--seed") == 0) {
        seed = std::strtoull(argv[2], nullptr, 10);
    } else if (argc != 1) {
        std::fprintf(stderr, "usage: pbrain-opponent [--seed N]\n");
        return 2;
    }
    pbrain::Brain brain([&](const engine::Position& position,
                            const pbrain::Allowance&) { return opponent::ChooseMove(position, 1, seed++); },
                        "name=\"viivaruutu-opponent\", version=\"1.0\", author=\"Viivaruutu 2\", country=\"FI\"");
    return pbrain::RunOnStdio(brain);
}
