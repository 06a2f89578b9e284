// The headless backend: a virtual retrace clock, keys typed from a script, pictures written as PNG.
#include "platform/headless/headless.h"

#include <cstdio>

#include "formats/png_file.h"
#include "platform/display.h"
#include "platform/key_queue.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/retrace_clock.h"
#include "platform/terminal.h"
#include "platform/typist.h"
#include "platform/vga.h"

namespace headless {
namespace {

constexpr std::uint64_t kNsPerMs = pc::kNsPerMs;

std::uint64_t now = 0;
std::uint64_t frames = 0;

std::vector<formats::ScriptStep> script;
std::size_t nextStep = 0;
bool haveScript = false;
std::uint64_t lastTypedAt = 0;

std::string shotDir;
int shots = 0;
bool finalShotWritten = false;

pc::TimeOfDay timeOfDay = {12, 0, 0, 0};

KeySource keySource = nullptr;
Observer observer = nullptr;
PictureWatcher pictureWatcher = nullptr;

// What lay between this key test and the one before it: the polling-loop detector.
bool lastTestFoundEmpty = false;
int retracesSinceTest = 0;
bool otherWaitSinceTest = false;

void WriteShot() {
    if (shotDir.empty() || finalShotWritten) return;
    static std::uint8_t rgb[pc::kScreenWidth * pc::kScreenHeight * 3];
    pc::RenderRgb(rgb);
    char path[4096];
    std::snprintf(path, sizeof path, "%s/%04d.png", shotDir.c_str(), shots + 1);
    if (!formats::WritePng(path, rgb, pc::kScreenWidth, pc::kScreenHeight)) {
        std::fprintf(stderr, "cannot write %s\n", path);
    }
    ++shots;
}

bool ScriptDone() { return nextStep >= script.size(); }

// Virtual time moves forward only through here, after the watcher has seen the picture that stays.
void AdvanceTo(std::uint64_t time) {
    if (time <= now) return;
    if (pictureWatcher != nullptr) pictureWatcher(now, time);
    now = time;
}

void Notify(Event event, pc::BiosKey key = {0, 0}) {
    if (observer != nullptr) observer(event, key);
}

// A key source's step is asked for only once the one before it has been typed, and kept until it is.
const formats::ScriptStep* Next() {
    if (ScriptDone() && keySource != nullptr) {
        formats::ScriptStep step;
        const bool more = keySource(step);
        script.clear();
        nextStep = 0;
        if (more) script.push_back(std::move(step));
        if (!more || script.back().IsEnd()) keySource = nullptr;  // the end is reached once
    }
    return ScriptDone() ? nullptr : &script[nextStep];
}

std::uint64_t DueTime(const formats::ScriptStep& step) { return lastTypedAt + step.waitMs * kNsPerMs; }

// Types the next step: the picture first, then its keys in one instant (a full buffer drops the rest), or
// its click for the typists that take clicks.
void TypeNext() {
    const formats::ScriptStep& step = script[nextStep++];
    WriteShot();
    for (const pc::BiosKey& key : step.keys) (void)pc::KeyQueuePush(key);
    if (step.click) pc::TypistClick(step.click->x, step.click->y);
    lastTypedAt = now;
    Notify(Event::Typed);
}

[[noreturn]] void EndOfScript() {
    WriteFinalShot();
    throw ScriptEnded{};
}

// Types every timed step whose time has come; the end of the script is only reached, not typed.
void TypeDueSteps() {
    while (const formats::ScriptStep* step = Next()) {
        if (!step->timed || step->IsEnd() || DueTime(*step) > now) return;
        TypeNext();
    }
}

// The end counts as reached once its trailing wait has passed.
bool EndReached() {
    const formats::ScriptStep* step = Next();
    if (step == nullptr) return true;
    if (!step->IsEnd()) return false;
    if (!step->timed || DueTime(*step) <= now) {
        ++nextStep;
        return true;
    }
    return false;
}

// Moves the virtual time to the start of the next retrace tick and gives that tick's number.
std::uint64_t StepToNextFrame() {
    const std::int64_t frame = pc::TickAtNs(static_cast<std::int64_t>(now)) + 1;
    AdvanceTo(static_cast<std::uint64_t>(pc::TickStartNs(frame)));
    return static_cast<std::uint64_t>(frame);
}

// The typists' frame; a key they type gets its picture, as a script's steps do (the game has not read the
// key yet, so the picture is the one the key was typed on).
void TypistFrameWithShot(std::uint64_t frame) {
    const std::size_t before = pc::KeyQueueSize();
    pc::TypistFrame(frame);
    if (pc::KeyQueueSize() > before) WriteShot();
}

// The script's trailing wait has passed: the end of a run that only a typist was playing.
bool TimedEndPassed() {
    const formats::ScriptStep* step = Next();
    return step != nullptr && step->IsEnd() && step->timed && DueTime(*step) <= now;
}

void NoteKeyTest(bool empty) {
    lastTestFoundEmpty = empty;
    retracesSinceTest = 0;
    otherWaitSinceTest = false;
}

}  // namespace

void Reset() {
    now = 0;
    frames = 0;
    script.clear();
    nextStep = 0;
    haveScript = false;
    lastTypedAt = 0;
    shotDir.clear();
    shots = 0;
    finalShotWritten = false;
    timeOfDay = {12, 0, 0, 0};
    keySource = nullptr;
    observer = nullptr;
    pictureWatcher = nullptr;
    NoteKeyTest(false);
    pc::KeyQueueClear();
    pc::RemoveAllTypists();
    pc::VgaResetForMode(pc::kModeText);
    pc::TerminalConfigure(stdout, {true, true});
}

void SetScript(std::vector<formats::ScriptStep> steps) {
    script = std::move(steps);
    nextStep = 0;
    haveScript = true;
}

void SetKeySource(KeySource source) {
    script.clear();
    nextStep = 0;
    keySource = source;
    haveScript = true;
}

void SetObserver(Observer o) { observer = o; }

void SetPictureWatcher(PictureWatcher watcher) { pictureWatcher = watcher; }

void SetShotDirectory(std::string dir) { shotDir = std::move(dir); }

void SetTimeOfDay(pc::TimeOfDay time) { timeOfDay = time; }

std::uint64_t Frames() { return frames; }

std::uint64_t VirtualNs() { return now; }

void WriteFinalShot() {
    if (finalShotWritten) return;
    WriteShot();
    finalShotWritten = true;
}

}  // namespace headless

namespace pc {

using namespace headless;

void SetMode(std::uint8_t mode) {
    if (VgaMode() == kModeGraphics && mode != kModeGraphics) WriteFinalShot();
    VgaResetForMode(mode);
}

void WaitForRetrace() {
    const std::uint64_t frame = StepToNextFrame();
    ++frames;
    ++retracesSinceTest;
    TypeDueSteps();
    TypistFrameWithShot(frame);
    Notify(Event::Retrace);
}

bool KeyAvailable() {
    TypeDueSteps();
    if (KeyQueueSize() > 0) {
        NoteKeyTest(false);
        return true;
    }
    const bool polling = lastTestFoundEmpty && retracesSinceTest == 1 && !otherWaitSinceTest;
    if (polling && haveScript) {
        const formats::ScriptStep* step = Next();
        if (step != nullptr && !step->IsEnd() && !step->timed) {
            TypeNext();
            NoteKeyTest(false);
            return KeyQueueSize() > 0;
        }
        if (EndReached()) EndOfScript();
    } else if (polling && !haveScript) {
        EndOfScript();
    }
    NoteKeyTest(true);
    return false;
}

BiosKey ReadKey() {
    TypeDueSteps();
    const std::uint64_t waitStart = now;
    while (KeyQueueSize() == 0) {
        // A typist's turn, or a typist still typing (a walk of the cursor): frames pass for it, timed steps
        // still come, and the script's next untimed step waits.
        if (TypistHoldsTurn() || TypistBusy()) {
            // A typist that types nothing for a whole virtual day ends the run as a script that ran out would.
            if (TimedEndPassed() || now - waitStart > formats::kMaxWaitMs * kNsPerMs) EndOfScript();
            const std::uint64_t frame = StepToNextFrame();
            TypeDueSteps();
            TypistFrameWithShot(frame);
            continue;
        }
        if (!haveScript) EndOfScript();
        const formats::ScriptStep* step = Next();
        if (step == nullptr || step->IsEnd()) {
            if (step != nullptr && step->timed) AdvanceTo(DueTime(*step));
            EndReached();
            EndOfScript();
        }
        if (step->timed) AdvanceTo(DueTime(*step));
        TypeNext();
    }
    BiosKey key{};
    (void)KeyQueuePop(key);
    NoteKeyTest(false);
    otherWaitSinceTest = true;
    Notify(Event::KeyRead, key);
    return key;
}

void Delay(std::uint16_t ms) {
    AdvanceTo(now + ms * kNsPerMs);
    otherWaitSinceTest = true;
    TypeDueSteps();
    TypistFrameWithShot(static_cast<std::uint64_t>(TickAtNs(static_cast<std::int64_t>(now))));
}

TimeOfDay Now() { return timeOfDay; }

void Exit(int code) {
    TerminalRestore();
    throw ProgramExit{code};
}

}  // namespace pc
