// The headless backend's controls: virtual time, key scripts, pictures to PNG, for the runner and the tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/key_script.h"
#include "platform/clock.h"

namespace headless {

// Thrown by pc::Exit so that the runner (or a test) regains control with the program's exit code.
struct ProgramExit {
    int code;
};

// Thrown when the program waits for input and the script has run out.
struct ScriptEnded {};

// Back to the start: time 0, no script, no shots, empty keyboard and no typists, text mode.
void Reset();

// Keys to type, as parsed by ParseKeyScript. Without a script, a wait for input on an empty keyboard ends the run.
void SetScript(std::vector<formats::ScriptStep> steps);

// Folder for DIR/0001.png, DIR/0002.png, ...; empty for no pictures.
void SetShotDirectory(std::string dir);

// The time of day the program reads.
void SetTimeOfDay(pc::TimeOfDay time);

// Keys from a procedure instead of a script, typed by the same rules as a script's steps. It is asked for
// a step whenever the backend looks for the next one and the step before has been typed, so it can
// follow the game as it goes. It returns false to end the keys there, as the end of a script does; a step
// without keys ends them too, after its wait. Replaces the script.
using KeySource = bool (*)(formats::ScriptStep& step);
void SetKeySource(KeySource source);

// What the observer is told of, as it happens.
enum class Event : std::uint8_t {
    Retrace,  // a retrace wait has returned (after any timed step due then was typed)
    Typed,    // a step's keys have gone into the keyboard buffer (those that fitted)
    KeyRead,  // the program has taken a key from the buffer; the key is passed
};

// Called at each event with the key read (zero for the other events); it may throw to stop the run.
// Null for none.
using Observer = void (*)(Event event, pc::BiosKey key);
void SetObserver(Observer observer);

// Called just before virtual time passes from fromNs to toNs, so that a watcher can take the picture that
// stays on the screen for that time. Null for none.
using PictureWatcher = void (*)(std::uint64_t fromNs, std::uint64_t toNs);
void SetPictureWatcher(PictureWatcher watcher);

// Retraces waited since Reset.
std::uint64_t Frames();

// Virtual time since Reset, in nanoseconds.
std::uint64_t VirtualNs();

// Writes the last picture unless it has been written (the runner calls it when the program ends).
void WriteFinalShot();

}  // namespace headless
