// SDL key and text events as BIOS key codes: every key of the PC keyboard by its position, and typed
// characters in code page 437.
#include "platform/sdl/key_translation.h"

#include <bitset>

#include "platform/ansi.h"
#include "platform/bios_keys.h"

namespace sdl {
namespace {

// Keys held down since their press reached us; a repeat of any other key (after a focus change) is stale.
std::bitset<SDL_NUM_SCANCODES> held;

// The scan code of the key whose text is expected next, and whether that text is to be dropped.
std::uint8_t pendingScan = 0;
bool dropText = false;

// The key at an SDL key position (SDL's scan codes are USB HID usages), or null.
const pc::PcKey* KeyAt(SDL_Scancode scancode) {
    // Keys of other keyboards that stand where a key of the table does.
    if (scancode == SDL_SCANCODE_NONUSHASH) scancode = SDL_SCANCODE_BACKSLASH;
    if (scancode == SDL_SCANCODE_KP_COMMA) scancode = SDL_SCANCODE_KP_PERIOD;
    return pc::PcKeyByUsb(static_cast<std::uint32_t>(scancode));
}

// The shift keys of an event; the right Alt is AltGr, which types characters rather than Alt's codes.
pc::KeyShifts ShiftsOf(std::uint16_t mod) {
    pc::KeyShifts shifts;
    shifts.shift = (mod & KMOD_SHIFT) != 0;
    shifts.ctrl = (mod & KMOD_CTRL) != 0;
    shifts.alt = (mod & KMOD_LALT) != 0;
    shifts.numLock = (mod & KMOD_NUM) != 0;
    return shifts;
}

bool IsFullscreenKey(const SDL_Keysym& key) {
    if (key.scancode == SDL_SCANCODE_F11) return true;
    const bool enter = key.scancode == SDL_SCANCODE_RETURN || key.scancode == SDL_SCANCODE_KP_ENTER;
    return enter && (key.mod & KMOD_ALT) != 0;
}

void KeyDown(const SDL_KeyboardEvent& event, KeyTranslation& result) {
    const SDL_Scancode sc = event.keysym.scancode;
    pendingScan = 0;
    dropText = true;
    if (sc < 0 || sc >= SDL_NUM_SCANCODES) return;
    if (event.repeat == 0) {
        held.set(static_cast<std::size_t>(sc));
    } else if (!held.test(static_cast<std::size_t>(sc))) {
        return;
    }
    if (IsFullscreenKey(event.keysym)) {
        result.toggleFullscreen = event.repeat == 0;
        return;
    }
    if (sc == SDL_SCANCODE_F12) {
        if (event.repeat == 0) {
            result.screenshot = (event.keysym.mod & KMOD_SHIFT) != 0 ? Screenshot::Window : Screenshot::Picture;
        }
        return;
    }
    const pc::PcKey* key = KeyAt(sc);
    if (key == nullptr) return;
    const pc::KeyShifts shifts = ShiftsOf(event.keysym.mod);
    const pc::BiosKey codes = pc::BiosKeyFor(*key, shifts);
    // A printable character comes as the text event that follows, in the player's layout.
    if (pc::TypesLayoutCharacter(*key, shifts)) {
        dropText = false;
        pendingScan = codes.scan;
        return;
    }
    if (!pc::IsNoKey(codes)) result.keys[result.count++] = codes;
}

void Text(const char* text, KeyTranslation& result) {
    if (dropText) return;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p != 0 && result.count < KeyTranslation::kMaxKeys) {
        const int code = pc::UnicodeToCp437(pc::NextUtf8Codepoint(p));
        if (code < 0) continue;
        result.keys[result.count++] = {static_cast<std::uint8_t>(code), pendingScan};
        pendingScan = 0;
    }
    pendingScan = 0;  // text without a key press of its own (an input method's) has no scan code
}

}  // namespace

void ResetKeyTranslation() {
    held.reset();
    pendingScan = 0;
    dropText = false;
}

KeyTranslation TranslateKeyEvent(const SDL_Event& event) {
    KeyTranslation result;
    switch (event.type) {
        case SDL_KEYDOWN:
            KeyDown(event.key, result);
            break;
        case SDL_KEYUP:
            if (event.key.keysym.scancode >= 0 && event.key.keysym.scancode < SDL_NUM_SCANCODES) {
                held.reset(static_cast<std::size_t>(event.key.keysym.scancode));
            }
            break;
        case SDL_TEXTINPUT:
            Text(event.text.text, result);
            break;
        case SDL_WINDOWEVENT:
            // Key releases go to whichever window has the focus, so nothing held before counts as held now.
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                ResetKeyTranslation();
                dropText = true;
            }
            break;
        default:
            break;
    }
    return result;
}

}  // namespace sdl
