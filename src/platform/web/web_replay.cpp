// The replays' module: a key script that the page hands over before the game starts is typed at its game
// points, as the window's --play does, and the person's keys wait until it has run out.
#include <emscripten/emscripten.h>

#include <string>
#include <vector>

#include "computer/computer.h"
#include "formats/key_script.h"
#include "formats/recording.h"
#include "platform/key_queue.h"
#include "platform/process.h"
#include "platform/web/web_internal.h"

namespace {

std::string script;
std::string error;

// A replay that has run out while the game waits stops there, its last picture shown (the page says so).
[[noreturn]] void RanOut() { pc::Exit(3); }

}  // namespace

namespace web {

bool Replaying() { return formats::PlayingBack(); }

void ReplayRetrace() { formats::RecordingRetrace(); }

void ReplayDelay(std::uint16_t ms) { formats::RecordingDelay(ms); }

pc::TimeOfDay ReplayTimeOfDay(pc::TimeOfDay page) { return formats::RecordedTimeOfDay(page); }

void ReplayKeyTest() {
    formats::RecordingKeyTest();
    if (formats::PlaybackEnded()) RanOut();
}

bool ReplayWaitForKey() {
    if (!formats::PlayingBack()) return false;
    formats::RecordingKeyReadStarts();
    // The scripted keys come on the recording's clock; the picture stays alive meanwhile.
    while (pc::KeyQueueSize() == 0) {
        const std::int64_t wait = formats::PlaybackWaitBeforeNextKey();
        if (wait < 0) RanOut();
        WaitUntil(NowNs() + wait, false);
        formats::RecordingKeyReadWaited(wait);
    }
    return true;
}

}  // namespace web

extern "C" {

// Room for a script of length bytes, which the page writes there before calling vv_replay.
EMSCRIPTEN_KEEPALIVE char* vv_replay_buffer(int length) {
    script.assign(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    return script.data();
}

// Reads the script in the buffer and, when play, starts playing it: "" when it is sound, else the one line
// that refuses it (its bad token shown with anything unprintable as '?', so that a hostile file cannot write
// into the page's text). A module that runs no game checks a file this way before the page plays it.
EMSCRIPTEN_KEEPALIVE const char* vv_replay(int play) {
    std::string bad, reason;
    std::vector<formats::ScriptStep> steps;
    const bool sound = play != 0 ? formats::PlaybackStart(script, bad, reason)
                                 : formats::ParseKeyScript(script, steps, bad, nullptr, &reason);
    if (sound) {
        // The script holds every move, the computer's too: a computer the page chose would move twice.
        if (play != 0) computer::Start(computer::Options{});
        error.clear();
    } else {
        for (char& c : bad) {
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
        }
        if (bad.size() > 40) bad = bad.substr(0, 40) + "...";
        error = formats::KeyScriptError(bad, reason);
    }
    script.clear();
    return error.c_str();
}

}  // extern "C"
