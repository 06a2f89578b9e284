// Gamepads as the keyboard: the D-pad and the left stick are the arrows, repeating as a held key does;
// A (Cross) and Start are Enter, B (Circle) is Esc. Every pad types into the one keyboard buffer, so two
// pads share the game as two players share one keyboard. No display is needed: events in, keys out.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>

#include "platform/keyboard.h"

namespace sdl {

// A held direction repeats after kGamepadRepeatDelayNs, then every kGamepadRepeatNs, as the PC keyboard's
// default typematic rate does.
inline constexpr std::int64_t kGamepadRepeatDelayNs = 500'000'000;
inline constexpr std::int64_t kGamepadRepeatNs = 100'000'000;

// How far the stick must lean (of 32767) to press a direction, and how far back to release it.
inline constexpr int kStickPress = 16000;
inline constexpr int kStickRelease = 10000;

// The keys one call gives.
struct GamepadKeys {
    static constexpr std::size_t kMaxKeys = 8;
    pc::BiosKey keys[kMaxKeys];
    std::size_t count = 0;
};

// Forgets every pad's held buttons and stick.
void ResetGamepads();

// Handles one controller event (button, axis, removal) at time now; gives the keys it types at once.
GamepadKeys GamepadEvent(const SDL_Event& event, std::int64_t now);

// The repeats of held directions that are due by now.
GamepadKeys GamepadRepeats(std::int64_t now);

// When the next repeat is due; INT64_MAX while nothing repeats.
std::int64_t GamepadNextRepeat();

}  // namespace sdl
