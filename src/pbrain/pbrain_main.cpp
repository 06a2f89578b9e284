// pbrain-viivaruutu: the engine as a brain of the gomoku tournament protocol on standard input and output.
//   pbrain-viivaruutu [--level 1|2|3|4]    (default 3)
#include <string>

#include "engine/engine.h"
#include "pbrain/protocol.h"
#include "pbrain/stdio_loop.h"
#include "settings/command_line.h"

int main(int argc, char** argv) {
    int level = 3;
    settings::Program program;
    program.name = "pbrain-viivaruutu";
    program.about = "The engine as a brain of the gomoku tournament (pbrain) protocol on standard input and output.";
    program.options = {settings::NumberOption(
        "level", "1|2|3|4", "how hard it plays (3; 4 on every core unless INFO thread_num says otherwise)", 1,
        engine::kHighestLevel, level)};
    const settings::CommandLine line = settings::ReadCommandLine(argc, argv, program);
    if (!settings::GoOn(line)) return line.exitCode;
    // The chooser below captures this by reference and raises it once per search, so the first
    // move is searched with seed 1 and the second with seed 2, whatever game they belong to. Each
    // run starts again at 1.
    std::uint64_t seed = 1;
    pbrain::Brain brain(
        [&](const engine::Position& position, const pbrain::Allowance& allowance) {
            // Built anew for each move, because an INFO line between two moves can change the
            // allowance.
            engine::Settings settings;
            settings.level = level;
            settings.seed = seed++;
            settings.budget = allowance.budget;
            settings.threads = allowance.threads;
            settings.memory = allowance.memory;
            // The 1 is the side to play: the brain's own stones are 1 on this board.
            return engine::ChooseMove(position, 1, settings);
        },
        "name=\"viivaruutu\", version=\"" VIIVARUUTU_VERSION "\", author=\"Viivaruutu 2\", country=\"FI\"");
    return pbrain::RunOnStdio(brain);
}
