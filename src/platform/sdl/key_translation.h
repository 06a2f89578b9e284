// SDL keyboard events as the BIOS keyboard would report them: (character, scan code) pairs.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>

#include "platform/keyboard.h"

namespace sdl {

// The window's own keys for pictures: F12 the 320 x 200 picture, Shift+F12 the window's scaled one.
enum class Screenshot : std::uint8_t { None, Picture, Window };

// What one event gives: keys for the game's buffer, whether the window's fullscreen is to be toggled, and
// a screenshot to save.
struct KeyTranslation {
    static constexpr std::size_t kMaxKeys = 32;  // an SDL text event holds at most 31 bytes
    pc::BiosKey keys[kMaxKeys];
    std::size_t count = 0;
    bool toggleFullscreen = false;
    Screenshot screenshot = Screenshot::None;
};

// Forgets held keys and pending state (at start and for tests).
void ResetKeyTranslation();

// Turns one SDL event (key down or up, text input, focus change) into BIOS keys.
KeyTranslation TranslateKeyEvent(const SDL_Event& event);

}  // namespace sdl
