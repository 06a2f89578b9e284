// Recording a match as a key script on the runner's clock, and playing one back.
#include "formats/recording.h"

#include <cstdio>
#include <optional>
#include <vector>

#include "formats/key_script.h"
#include "platform/key_queue.h"
#include "platform/retrace_clock.h"

namespace formats {
namespace {

enum class Mode : std::uint8_t { Off, Record, Play };

// Looks at the keyboard at one moment of the clock after which a key waiting for the clock is let in anyway.
constexpr int kLooksAtMost = 100;
Mode mode = Mode::Off;

// The runner's clock, and the time the step typed last was typed at (a script's waits count from it).
std::int64_t virtualNs = 0;
std::int64_t lastTypedNs = 0;

// Recording: the keys the buffer took since the last point where the game could see them, the points
// passed since the last step (the runner types a step at the first of them that its wait reaches), and
// the text waiting for the time of day, which comes first in the script.
std::FILE* file = nullptr;
RecordingSink sink = nullptr;
std::vector<pc::BiosKey> taken;
std::vector<std::int64_t> points;
std::string held;
bool timeWritten = false;
// Where the game last looked at the keyboard, and how many times in a row it looked then.
std::int64_t lookedAt = -1;
int looksThen = 0;

// Playback: the script's steps and its time of day; the key tests as the runner's polling-loop detector sees them.
std::vector<ScriptStep> steps;
std::size_t nextStep = 0;
std::optional<pc::TimeOfDay> scriptTime;
bool lastTestFoundEmpty = false;
int retracesSinceTest = 0;
bool otherWaitSinceTest = false;
bool ended = false;

void Write(const std::string& text) {
    if (sink != nullptr) {
        sink(std::string_view(text).substr(0, text.size() - 1));
        return;
    }
    if (!timeWritten) {
        held += text;
        return;
    }
    (void)std::fputs(text.c_str(), file);
    (void)std::fflush(file);
}

void OnKeyTaken(pc::BiosKey key) { taken.push_back(key); }

// The keys taken since the last point, as one step typed at now.
void StampTaken() {
    points.push_back(virtualNs);
    if (taken.empty()) return;
    std::string tokens;
    for (const pc::BiosKey& key : taken) {
        if (!tokens.empty()) tokens += ' ';
        tokens += TokenForKey(key);
    }
    const bool group = taken.size() > 1;
    taken.clear();
    // A wait of whole milliseconds that reaches no earlier point than this one (points less than a
    // millisecond apart are the exception: the runner then types the step at the first one it reaches).
    const auto waitMs = static_cast<std::uint64_t>((virtualNs - lastTypedNs) / pc::kNsPerMs);
    const std::int64_t due = lastTypedNs + static_cast<std::int64_t>(waitMs) * pc::kNsPerMs;
    std::int64_t typedAt = virtualNs;
    for (const std::int64_t point : points) {
        if (point >= due) {
            typedAt = point;
            break;
        }
    }
    lastTypedNs = typedAt;
    std::erase_if(points, [](std::int64_t point) { return point < lastTypedNs; });
    Write("wait:" + std::to_string(waitMs) + " " + (group ? "[" + tokens + "]" : tokens) + "\n");
}

bool StepDue(const ScriptStep& step) {
    return step.timed && lastTypedNs + static_cast<std::int64_t>(step.waitMs) * pc::kNsPerMs <= virtualNs;
}

void TypeNext() {
    for (const pc::BiosKey& key : steps[nextStep++].keys) (void)pc::KeyQueuePush(key);
    lastTypedNs = virtualNs;
}

// Types every timed step whose time has come, as the runner does at each wait and key test.
void TypeDue() {
    while (nextStep < steps.size() && !steps[nextStep].keys.empty() && StepDue(steps[nextStep])) TypeNext();
}

// The game looks at the keyboard now.
void Look() {
    looksThen = lookedAt == virtualNs ? looksThen + 1 : 1;
    lookedAt = virtualNs;
}

// The point where the game looks again: keys come in (recording) or are typed (playing).
void Point() {
    if (mode == Mode::Record) StampTaken();
    if (mode == Mode::Play) TypeDue();
}

bool EndReached() {
    if (nextStep >= steps.size()) return true;
    const ScriptStep& step = steps[nextStep];
    return step.keys.empty() && (!step.timed || StepDue(step));
}

}  // namespace

bool RecordingStart(const std::string& path, std::string& error) {
    file = std::fopen(path.c_str(), "w");
    if (file == nullptr) {
        error = "cannot write the recording " + path;
        return false;
    }
    mode = Mode::Record;
    pc::SetKeyQueueWatcher(OnKeyTaken);
    return true;
}

void RecordingStartTo(RecordingSink to) {
    sink = to;
    timeWritten = true;
    mode = Mode::Record;
    pc::SetKeyQueueWatcher(OnKeyTaken);
}

void PlaybackThenRecord(RecordingSink to) {
    taken.clear();
    points.clear();
    RecordingStartTo(to);
}

std::size_t PlaybackStepsTyped() { return nextStep; }

bool PlaybackTypedAll() { return nextStep >= steps.size() || steps[nextStep].IsEnd(); }

bool PlaybackStart(std::string_view script, std::string& badToken, std::string& reason) {
    if (!ParseKeyScript(script, steps, badToken, &scriptTime, &reason)) return false;
    mode = Mode::Play;
    return true;
}

bool Recording() { return mode == Mode::Record; }

bool PlayingBack() { return mode == Mode::Play; }

pc::TimeOfDay RecordedTimeOfDay(pc::TimeOfDay clock) {
    if (mode == Mode::Play && scriptTime) return *scriptTime;
    if (mode == Mode::Record && !timeWritten) {
        timeWritten = true;
        Write(TimeOfDayToken(clock) + "\n" + held);
        held.clear();
    }
    return clock;
}

void RecordingRetrace() {
    if (mode == Mode::Off) return;
    virtualNs = pc::TickStartNs(pc::TickAtNs(virtualNs) + 1);
    ++retracesSinceTest;
    Point();
}

void RecordingDelay(std::uint16_t ms) {
    if (mode == Mode::Off || ms == 0) return;
    virtualNs += ms * pc::kNsPerMs;
    otherWaitSinceTest = true;
    Point();
}

void RecordingKeyTest() {
    if (mode == Mode::Off) return;
    Point();
    Look();
    if (mode != Mode::Play) return;
    // In a loop that tests once a retrace the runner types a step that waits for the game.
    const bool polling = lastTestFoundEmpty && retracesSinceTest == 1 && !otherWaitSinceTest;
    if (pc::KeyQueueSize() == 0 && polling && nextStep < steps.size() && !steps[nextStep].keys.empty() &&
        !steps[nextStep].timed) {
        TypeNext();
    }
    ended = pc::KeyQueueSize() == 0 && polling && EndReached();
    lastTestFoundEmpty = pc::KeyQueueSize() == 0;
    retracesSinceTest = 0;
    otherWaitSinceTest = false;
}

void RecordingKeyReadStarts() {
    if (mode == Mode::Off) return;
    Point();
    Look();
    lastTestFoundEmpty = false;
    retracesSinceTest = 0;
    otherWaitSinceTest = true;
}

void RecordingKeyReadWaited(std::int64_t realNs) {
    if (mode == Mode::Off) return;
    if (mode == Mode::Record) {
        if (taken.empty()) return;
        // Any time will do while the game blocks: whole milliseconds after the step before.
        const std::int64_t gap = virtualNs + realNs - lastTypedNs;
        virtualNs = lastTypedNs + (gap + pc::kNsPerMs - 1) / pc::kNsPerMs * pc::kNsPerMs;
        StampTaken();
        return;
    }
    virtualNs += realNs;
    TypeDue();
    if (pc::KeyQueueSize() == 0 && nextStep < steps.size() && !steps[nextStep].keys.empty()) TypeNext();
}

bool RecordingTypesHere() {
    if (mode != Mode::Record) return true;
    const std::int64_t due = lastTypedNs + (virtualNs - lastTypedNs) / pc::kNsPerMs * pc::kNsPerMs;
    return lookedAt < due || looksThen >= kLooksAtMost;
}

std::int64_t PlaybackWaitBeforeNextKey() {
    if (nextStep >= steps.size() || steps[nextStep].keys.empty()) return -1;
    const ScriptStep& step = steps[nextStep];
    if (!step.timed) return 0;
    const std::int64_t due = lastTypedNs + static_cast<std::int64_t>(step.waitMs) * pc::kNsPerMs;
    return due > virtualNs ? due - virtualNs : 0;
}

bool PlaybackEnded() { return mode == Mode::Play && ended; }

void RecordingFinish() {
    if (mode != Mode::Record) return;
    StampTaken();
    if (!timeWritten) {
        timeWritten = true;
        Write(held);
    }
    if (file != nullptr) (void)std::fclose(file);
    file = nullptr;
    sink = nullptr;
    mode = Mode::Off;
}

}  // namespace formats
