// The windowed build's keyboard: SDL events into the BIOS buffer, and the key test and read.
#include <limits>

#include "platform/key_queue.h"
#include "platform/keyboard.h"
#include "platform/sdl/frame_stats.h"
#include "platform/sdl/gamepad.h"
#include "platform/sdl/key_translation.h"
#include "platform/sdl/sdl_internal.h"

namespace sdlpc {

namespace {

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
    if (t.count == 0) return;
    const std::int64_t now = NowNs();
    for (std::size_t i = 0; i < t.count; ++i) StatsKeyEvent(now, pc::KeyQueuePush(t.keys[i]));
}

}  // namespace sdlpc

namespace pc {

bool KeyAvailable() {
    sdlpc::PumpEvents();
    return KeyQueueSize() > 0;
}

BiosKey ReadKey() {
    sdlpc::WaitUntil(std::numeric_limits<std::int64_t>::max(), true);
    BiosKey key{};
    (void)KeyQueuePop(key);
    sdlpc::StatsKeyTaken();
    return key;
}

}  // namespace pc
