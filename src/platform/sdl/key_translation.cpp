// SDL key and text events as BIOS key codes: cursor keys, Enter, Esc, and typed characters in code page 437.
#include "platform/sdl/key_translation.h"

#include <bitset>

#include "platform/ansi.h"

namespace sdlpc {
namespace {

// Keys held down since their press reached us; a repeat of any other key (after a focus change) is stale.
std::bitset<SDL_NUM_SCANCODES> held;

// The scan code of the key whose text is expected next, and whether that text is to be dropped.
std::uint8_t pendingScan = 0;
bool dropText = false;

constexpr pc::BiosKey kUp{0, 72}, kLeft{0, 75}, kRight{0, 77}, kDown{0, 80};
constexpr pc::BiosKey kEnter{13, 28}, kEsc{27, 1}, kBackspace{8, 14}, kTab{9, 15};

// Decodes one UTF-8 sequence at *p, moving p past it; malformed bytes give U+FFFD.
std::uint32_t NextCodepoint(const unsigned char*& p) {
    const unsigned char c = *p++;
    if (c < 0x80) return c;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
    if (extra < 0) return 0xFFFD;
    std::uint32_t cp = c & (0x3F >> extra);
    for (; extra > 0; --extra) {
        if ((*p & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (*p++ & 0x3F);
    }
    return cp;
}

// The key a key-down gives by itself (one without text), or false.
bool KeyOfKeyDown(const SDL_Keysym& key, pc::BiosKey& out) {
    const bool numLock = (key.mod & KMOD_NUM) != 0;
    switch (key.scancode) {
        case SDL_SCANCODE_UP: out = kUp; return true;
        case SDL_SCANCODE_LEFT: out = kLeft; return true;
        case SDL_SCANCODE_RIGHT: out = kRight; return true;
        case SDL_SCANCODE_DOWN: out = kDown; return true;
        // With Num Lock on, the keypad types digits, which come as text.
        case SDL_SCANCODE_KP_8: out = kUp; return !numLock;
        case SDL_SCANCODE_KP_4: out = kLeft; return !numLock;
        case SDL_SCANCODE_KP_6: out = kRight; return !numLock;
        case SDL_SCANCODE_KP_2: out = kDown; return !numLock;
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_RETURN2:
        case SDL_SCANCODE_KP_ENTER: out = kEnter; return true;
        case SDL_SCANCODE_ESCAPE: out = kEsc; return true;
        case SDL_SCANCODE_BACKSPACE: out = kBackspace; return true;
        case SDL_SCANCODE_TAB: out = kTab; return true;
        default: return false;
    }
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
    pc::BiosKey key{};
    if (KeyOfKeyDown(event.keysym, key)) {
        result.keys[result.count++] = key;
        return;
    }
    // Ctrl and Alt combinations are commands on a desktop, not characters (AltGr is the right Alt and types).
    if ((event.keysym.mod & (KMOD_CTRL | KMOD_LALT)) != 0) return;
    dropText = false;
    pendingScan = PcScanCode(sc);
}

void Text(const char* text, KeyTranslation& result) {
    if (dropText) return;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p != 0 && result.count < KeyTranslation::kMaxKeys) {
        const int code = pc::UnicodeToCp437(NextCodepoint(p));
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
        case SDL_KEYDOWN: KeyDown(event.key, result); break;
        case SDL_KEYUP:
            if (event.key.keysym.scancode >= 0 && event.key.keysym.scancode < SDL_NUM_SCANCODES) {
                held.reset(static_cast<std::size_t>(event.key.keysym.scancode));
            }
            break;
        case SDL_TEXTINPUT: Text(event.text.text, result); break;
        case SDL_WINDOWEVENT:
            // Key releases go to whichever window has the focus, so nothing held before counts as held now.
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                ResetKeyTranslation();
                dropText = true;
            }
            break;
        default: break;
    }
    return result;
}

std::uint8_t PcScanCode(SDL_Scancode scancode) {
    // Letters in SDL's order A..Z, then the digits 1..9, 0.
    static constexpr std::uint8_t kLetters[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                                  49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) return kLetters[scancode - SDL_SCANCODE_A];
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_0) {
        return static_cast<std::uint8_t>(2 + (scancode - SDL_SCANCODE_1));
    }
    switch (scancode) {
        case SDL_SCANCODE_MINUS: return 12;
        case SDL_SCANCODE_EQUALS: return 13;
        case SDL_SCANCODE_LEFTBRACKET: return 26;
        case SDL_SCANCODE_RIGHTBRACKET: return 27;
        case SDL_SCANCODE_SEMICOLON: return 39;
        case SDL_SCANCODE_APOSTROPHE: return 40;
        case SDL_SCANCODE_GRAVE: return 41;
        case SDL_SCANCODE_BACKSLASH:
        case SDL_SCANCODE_NONUSHASH: return 43;
        case SDL_SCANCODE_COMMA: return 51;
        case SDL_SCANCODE_PERIOD: return 52;
        case SDL_SCANCODE_SLASH: return 53;
        case SDL_SCANCODE_KP_MULTIPLY: return 55;
        case SDL_SCANCODE_SPACE: return 57;
        case SDL_SCANCODE_KP_7: return 71;
        case SDL_SCANCODE_KP_8: return 72;
        case SDL_SCANCODE_KP_9: return 73;
        case SDL_SCANCODE_KP_MINUS: return 74;
        case SDL_SCANCODE_KP_4: return 75;
        case SDL_SCANCODE_KP_5: return 76;
        case SDL_SCANCODE_KP_6: return 77;
        case SDL_SCANCODE_KP_PLUS: return 78;
        case SDL_SCANCODE_KP_1: return 79;
        case SDL_SCANCODE_KP_2: return 80;
        case SDL_SCANCODE_KP_3: return 81;
        case SDL_SCANCODE_KP_0: return 82;
        case SDL_SCANCODE_KP_PERIOD:
        case SDL_SCANCODE_KP_COMMA: return 83;
        case SDL_SCANCODE_NONUSBACKSLASH: return 86;
        case SDL_SCANCODE_KP_DIVIDE: return 53;
        default: return 0;
    }
}

}  // namespace sdlpc
