// The windowed build's keyboard: SDL events into the BIOS buffer, and the key test and read.
#include <cstdio>
#include <limits>

#include "formats/recording.h"
#include "platform/key_queue.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/sdl/frame_stats.h"
#include "platform/sdl/gamepad.h"
#include "platform/sdl/key_translation.h"
#include "platform/sdl/screenshots.h"
#include "platform/sdl/sdl_internal.h"

namespace sdl {
namespace {

// A played recording that has run out while the game waits: the replay stops there.
[[noreturn]] void PlaybackRanOut() {
    std::fputs("viivaruutu: the recording ends here\n", stderr);
    pc::Exit(3);
}

void TypeGamepadKeys(const GamepadKeys& keys, std::int64_t now) {
    for (std::size_t i = 0; i < keys.count; ++i) StatsKeyEvent(now, pc::KeyQueuePush(keys.keys[i]));
}

}  // namespace

void GamepadInput(const SDL_Event& event) {
    if (event.type == SDL_CONTROLLERDEVICEADDED) {
        // A pad that cannot be opened is left out; the others and the keyboard go on.
        (void)SDL_GameControllerOpen(event.cdevice.which);
        return;
    }
    if (event.type == SDL_CONTROLLERDEVICEREMOVED) {
        if (SDL_GameController* pad = SDL_GameControllerFromInstanceID(event.cdevice.which)) {
            SDL_GameControllerClose(pad);
        }
    }
    const std::int64_t now = NowNs();
    TypeGamepadKeys(GamepadEvent(event, now), now);
}

void GamepadRepeatsDue() {
    const std::int64_t now = NowNs();
    if (GamepadNextRepeat() <= now) TypeGamepadKeys(GamepadRepeats(now), now);
}

void KeyboardEvent(const SDL_Event& event) {
    const KeyTranslation t = TranslateKeyEvent(event);
    if (t.toggleFullscreen) ToggleFullscreen();
    if (t.screenshot != Screenshot::None) SaveScreenshot(t.screenshot);
    if (t.count == 0) return;
    // While a recording plays, the keyboard only ends the program.
    if (formats::PlayingBack()) pc::Exit(0);
    const std::int64_t now = NowNs();
    for (std::size_t i = 0; i < t.count; ++i) StatsKeyEvent(now, pc::KeyQueuePush(t.keys[i]));
}

}  // namespace sdl

namespace pc {

bool KeyAvailable() {
    sdl::PumpEvents();
    formats::RecordingKeyTest();
    if (formats::PlaybackEnded()) sdl::PlaybackRanOut();
    return KeyQueueSize() > 0;
}

BiosKey ReadKey() {
    formats::RecordingKeyReadStarts();
    if (formats::PlayingBack()) {
        // The scripted keys come on the recording's clock; the picture stays alive meanwhile.
        while (KeyQueueSize() == 0) {
            const std::int64_t wait = formats::PlaybackWaitBeforeNextKey();
            if (wait < 0) sdl::PlaybackRanOut();
            sdl::WaitUntil(sdl::NowNs() + wait, false);
            formats::RecordingKeyReadWaited(wait);
        }
    } else {
        const std::int64_t start = sdl::NowNs();
        sdl::WaitUntil(std::numeric_limits<std::int64_t>::max(), true);
        formats::RecordingKeyReadWaited(sdl::NowNs() - start);
    }
    BiosKey key{};
    (void)KeyQueuePop(key);
    sdl::StatsKeyTaken();
    return key;
}

}  // namespace pc
