// The headless backend's controls: virtual time, key scripts, pictures to PNG, for the runner and the tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/headless/key_script.h"

namespace headless {

// Thrown by pc::Exit so that the runner (or a test) regains control with the program's exit code.
struct ProgramExit {
    int code;
};

// Thrown when the program waits for input and the script has run out.
struct ScriptEnded {};

// Back to the start: time 0, no script, no shots, empty keyboard, text mode.
void Reset();

// Keys to type, as parsed by ParseKeyScript. Without a script, a wait for input on an empty keyboard ends the run.
void SetScript(std::vector<ScriptStep> steps);

// Folder for DIR/0001.png, DIR/0002.png, ...; empty for no pictures.
void SetShotDirectory(std::string dir);

// The time of day the program reads.
void SetTimeOfDay(pc::TimeOfDay time);

// Retraces waited since Reset.
std::uint64_t Frames();

// Virtual time since Reset, in nanoseconds.
std::uint64_t VirtualNs();

// Pictures written so far.
int ShotsWritten();

// Writes the last picture unless it has been written (the runner calls it when the program ends).
void WriteFinalShot();

}  // namespace headless
