// Test helper: the whole program run on the headless backend, its farewell kept out of the test's output.
#pragma once

#include <cstdio>

#include "game/match.h"
#include "platform/headless/headless.h"
#include "platform/terminal.h"

namespace testing_support {

// Runs the main sequence on the script and typists set up before: the program's exit code, or -3 when the
// script ran out while the game waited.
inline int RunProgram() {
    std::FILE* console = std::tmpfile();
    pc::TerminalConfigure(console, {true, true});
    int code = -1;
    try {
        game::MainSequence();
    } catch (const headless::ProgramExit& exit) {
        code = exit.code;
    } catch (const headless::ScriptEnded&) {
        code = -3;
    }
    pc::TerminalConfigure(stdout, {true, true});
    std::fclose(console);
    return code;
}

}  // namespace testing_support
