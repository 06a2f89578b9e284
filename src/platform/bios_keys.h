// The PC keyboard as the BIOS keyboard service reports it: the codes the game and its tools name, and every
// key's (character, scan code) pair with each shift state. Every way of pressing a key (the window, the
// page, key scripts, the tools) turns into these codes here.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/keyboard.h"

namespace pc {

// Character codes of the keys that type control characters.
inline constexpr std::uint8_t kCharBackspace = 8;
inline constexpr std::uint8_t kCharTab = 9;
inline constexpr std::uint8_t kCharEnter = 13;
inline constexpr std::uint8_t kCharEsc = 27;

// Scan codes (set 1) of the keys that are named on their own.
inline constexpr std::uint8_t kScanEsc = 1;
inline constexpr std::uint8_t kScanBackspace = 14;
inline constexpr std::uint8_t kScanTab = 15;
inline constexpr std::uint8_t kScanEnter = 28;
inline constexpr std::uint8_t kScanF1 = 59;  // F2..F10 follow
inline constexpr std::uint8_t kScanHome = 71;
inline constexpr std::uint8_t kScanUp = 72;
inline constexpr std::uint8_t kScanPgUp = 73;
inline constexpr std::uint8_t kScanLeft = 75;
inline constexpr std::uint8_t kScanRight = 77;
inline constexpr std::uint8_t kScanEnd = 79;
inline constexpr std::uint8_t kScanDown = 80;
inline constexpr std::uint8_t kScanPgDn = 81;
inline constexpr std::uint8_t kScanIns = 82;
inline constexpr std::uint8_t kScanDel = 83;

// Named keys as the BIOS reports them without a shift key.
inline constexpr BiosKey kKeyUp{0, kScanUp}, kKeyDown{0, kScanDown}, kKeyLeft{0, kScanLeft}, kKeyRight{0, kScanRight};
inline constexpr BiosKey kKeyEnter{kCharEnter, kScanEnter}, kKeyEsc{kCharEsc, kScanEsc};
inline constexpr BiosKey kKeyBackspace{kCharBackspace, kScanBackspace}, kKeyTab{kCharTab, kScanTab};

// What the BIOS reports nothing for (a combination it ignores).
inline constexpr BiosKey kNoKey{0, 0};
constexpr bool IsNoKey(BiosKey k) { return k.character == 0 && k.scan == 0; }

// One key of the PC keyboard: where it sits, and its codes alone, with Shift, with Ctrl and with Alt.
struct PcKey {
    std::string_view code;  // the key's position by its W3C UI Events name, as the page's events give it
    std::uint8_t usb;       // its USB HID usage (keyboard page), which SDL's scan codes are
    bool keypad;            // Num Lock swaps its plain and shifted codes
    BiosKey plain, shift, ctrl, alt;
};

namespace bios_keys_detail {

constexpr BiosKey K(int character, int scan) {
    return {static_cast<std::uint8_t>(character), static_cast<std::uint8_t>(scan)};
}

// A letter: its small and capital letter, the control code 1..26, and Alt's 0 with the scan code.
constexpr PcKey Letter(std::string_view code, int usb, char small, int scan) {
    const BiosKey plain = K(small, scan), shift = K(small - 32, scan), ctrl = K(small - 96, scan);
    return {code, static_cast<std::uint8_t>(usb), false, plain, shift, ctrl, K(0, scan)};
}

// A key that types the same code alone and with Shift.
constexpr PcKey Same(std::string_view code, int usb, BiosKey plain, BiosKey ctrl, BiosKey alt) {
    return {code, static_cast<std::uint8_t>(usb), false, plain, plain, ctrl, alt};
}

// A function key: 0 and the scan code of each shift state.
constexpr PcKey Function(std::string_view code, int usb, int plain, int shift, int ctrl, int alt) {
    return {code, static_cast<std::uint8_t>(usb), false, K(0, plain), K(0, shift), K(0, ctrl), K(0, alt)};
}

// A key of the keypad's digit block: its cursor key, and its digit with Num Lock (Alt composes, so nothing).
constexpr PcKey Pad(std::string_view code, int usb, BiosKey cursor, char digit, int ctrl) {
    return {code, static_cast<std::uint8_t>(usb), true, cursor, K(digit, cursor.scan), K(0, ctrl), kNoKey};
}

constexpr BiosKey N = kNoKey;

// The keys of the 101/102-key keyboard with US legends, as the enhanced BIOS reports them (the grey cursor
// keys give 0 as their character, as the plain read service makes of them). F11, F12 and the lock keys are
// not here: the window and the page keep F11 and F12, and the locks report nothing.
inline constexpr PcKey kTable[] = {
    // clang-format off
    // The letters: key, USB usage, small letter, scan code.
    Letter("KeyA", 0x04, 'a', 30), Letter("KeyB", 0x05, 'b', 48),
    Letter("KeyC", 0x06, 'c', 46), Letter("KeyD", 0x07, 'd', 32),
    Letter("KeyE", 0x08, 'e', 18), Letter("KeyF", 0x09, 'f', 33),
    Letter("KeyG", 0x0A, 'g', 34), Letter("KeyH", 0x0B, 'h', 35),
    Letter("KeyI", 0x0C, 'i', 23), Letter("KeyJ", 0x0D, 'j', 36),
    Letter("KeyK", 0x0E, 'k', 37), Letter("KeyL", 0x0F, 'l', 38),
    Letter("KeyM", 0x10, 'm', 50), Letter("KeyN", 0x11, 'n', 49),
    Letter("KeyO", 0x12, 'o', 24), Letter("KeyP", 0x13, 'p', 25),
    Letter("KeyQ", 0x14, 'q', 16), Letter("KeyR", 0x15, 'r', 19),
    Letter("KeyS", 0x16, 's', 31), Letter("KeyT", 0x17, 't', 20),
    Letter("KeyU", 0x18, 'u', 22), Letter("KeyV", 0x19, 'v', 47),
    Letter("KeyW", 0x1A, 'w', 17), Letter("KeyX", 0x1B, 'x', 45),
    Letter("KeyY", 0x1C, 'y', 21), Letter("KeyZ", 0x1D, 'z', 44),

    // The other typing keys: key, usage, then the codes alone, with Shift, with Ctrl, with Alt.
    {"Digit1",        0x1E, false, K('1', 2),   K('!', 2),   N,           K(0, 120)},
    {"Digit2",        0x1F, false, K('2', 3),   K('@', 3),   K(0, 3),     K(0, 121)},
    {"Digit3",        0x20, false, K('3', 4),   K('#', 4),   N,           K(0, 122)},
    {"Digit4",        0x21, false, K('4', 5),   K('$', 5),   N,           K(0, 123)},
    {"Digit5",        0x22, false, K('5', 6),   K('%', 6),   N,           K(0, 124)},
    {"Digit6",        0x23, false, K('6', 7),   K('^', 7),   K(30, 7),    K(0, 125)},
    {"Digit7",        0x24, false, K('7', 8),   K('&', 8),   N,           K(0, 126)},
    {"Digit8",        0x25, false, K('8', 9),   K('*', 9),   N,           K(0, 127)},
    {"Digit9",        0x26, false, K('9', 10),  K('(', 10),  N,           K(0, 128)},
    {"Digit0",        0x27, false, K('0', 11),  K(')', 11),  N,           K(0, 129)},
    {"Enter",         0x28, false, K(13, 28),   K(13, 28),   K(10, 28),   K(0, 28)},
    {"Escape",        0x29, false, K(27, 1),    K(27, 1),    K(27, 1),    K(0, 1)},
    {"Backspace",     0x2A, false, K(8, 14),    K(8, 14),    K(127, 14),  K(0, 14)},
    {"Tab",           0x2B, false, K(9, 15),    K(0, 15),    K(0, 148),   K(0, 165)},
    {"Space",         0x2C, false, K(' ', 57),  K(' ', 57),  K(' ', 57),  K(' ', 57)},
    {"Minus",         0x2D, false, K('-', 12),  K('_', 12),  K(31, 12),   K(0, 130)},
    {"Equal",         0x2E, false, K('=', 13),  K('+', 13),  N,           K(0, 131)},
    {"BracketLeft",   0x2F, false, K('[', 26),  K('{', 26),  K(27, 26),   K(0, 26)},
    {"BracketRight",  0x30, false, K(']', 27),  K('}', 27),  K(29, 27),   K(0, 27)},
    {"Backslash",     0x31, false, K('\\', 43), K('|', 43),  K(28, 43),   K(0, 43)},
    {"Semicolon",     0x33, false, K(';', 39),  K(':', 39),  N,           K(0, 39)},
    {"Quote",         0x34, false, K('\'', 40), K('"', 40),  N,           K(0, 40)},
    {"Backquote",     0x35, false, K('`', 41),  K('~', 41),  N,           K(0, 41)},
    {"Comma",         0x36, false, K(',', 51),  K('<', 51),  N,           K(0, 51)},
    {"Period",        0x37, false, K('.', 52),  K('>', 52),  N,           K(0, 52)},
    {"Slash",         0x38, false, K('/', 53),  K('?', 53),  N,           K(0, 53)},
    {"IntlBackslash", 0x64, false, K('\\', 86), K('|', 86),  N,           N},

    // The function keys: key, usage, then the scan code alone, with Shift, with Ctrl, with Alt.
    Function("F1",  0x3A, 59, 84, 94,  104), Function("F2",  0x3B, 60, 85, 95,  105),
    Function("F3",  0x3C, 61, 86, 96,  106), Function("F4",  0x3D, 62, 87, 97,  107),
    Function("F5",  0x3E, 63, 88, 98,  108), Function("F6",  0x3F, 64, 89, 99,  109),
    Function("F7",  0x40, 65, 90, 100, 110), Function("F8",  0x41, 66, 91, 101, 111),
    Function("F9",  0x42, 67, 92, 102, 112), Function("F10", 0x43, 68, 93, 103, 113),

    // The grey cursor keys, Shift or not.
    Function("Insert",     0x49, 82, 82, 146, 162), Function("Home",       0x4A, 71, 71, 119, 151),
    Function("PageUp",     0x4B, 73, 73, 132, 153), Function("Delete",     0x4C, 83, 83, 147, 163),
    Function("End",        0x4D, 79, 79, 117, 159), Function("PageDown",   0x4E, 81, 81, 118, 161),
    Function("ArrowRight", 0x4F, 77, 77, 116, 157), Function("ArrowLeft",  0x50, 75, 75, 115, 155),
    Function("ArrowDown",  0x51, 80, 80, 145, 160), Function("ArrowUp",    0x52, 72, 72, 141, 152),

    // The keypad: its digits (the cursor key without Num Lock, the digit with it), then its other keys.
    Pad("Numpad1", 0x59, K(0, 79), '1', 117),
    Pad("Numpad2", 0x5A, K(0, 80), '2', 145),
    Pad("Numpad3", 0x5B, K(0, 81), '3', 118),
    Pad("Numpad4", 0x5C, K(0, 75), '4', 115),
    Pad("Numpad5", 0x5D, K(0, 76), '5', 143),
    Pad("Numpad6", 0x5E, K(0, 77), '6', 116),
    Pad("Numpad7", 0x5F, K(0, 71), '7', 119),
    Pad("Numpad8", 0x60, K(0, 72), '8', 141),
    Pad("Numpad9", 0x61, K(0, 73), '9', 132),
    Pad("Numpad0", 0x62, K(0, 82), '0', 146),
    Pad("NumpadDecimal", 0x63, K(0, 83), '.', 147),
    Same("NumpadDivide",   0x54, K('/', 53), K(0, 149), K(0, 164)),
    Same("NumpadMultiply", 0x55, K('*', 55), K(0, 150), K(0, 55)),
    Same("NumpadSubtract", 0x56, K('-', 74), K(0, 142), K(0, 74)),
    Same("NumpadAdd",      0x57, K('+', 78), K(0, 144), K(0, 78)),
    Same("NumpadEnter",    0x58, K(13, 28),  K(10, 28),  K(0, 166)),
    // clang-format on
};

}  // namespace bios_keys_detail

// Every key of the table above, for lookups.
inline constexpr const auto& kPcKeys = bios_keys_detail::kTable;

// The shift keys held with a key, and the Num Lock state.
struct KeyShifts {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool numLock = false;
};

// What the BIOS reports for a key with shift keys held: Alt wins over Ctrl, Ctrl over Shift; Num Lock swaps
// a keypad key's plain and shifted codes. kNoKey when the BIOS reports nothing.
constexpr BiosKey BiosKeyFor(const PcKey& key, KeyShifts held) {
    if (held.alt) return key.alt;
    if (held.ctrl) return key.ctrl;
    const bool shifted = held.shift != (key.keypad && held.numLock);
    return shifted ? key.shift : key.plain;
}

// True when the key with these shift keys types a printable character: a window or a page takes that
// character from the player's keyboard layout (a Finnish key gives its own letter) and the scan code here.
constexpr bool TypesLayoutCharacter(const PcKey& key, KeyShifts held) {
    const BiosKey k = BiosKeyFor(key, held);
    return !held.alt && !held.ctrl && k.character >= ' ' && k.character != 127;
}

// The key at a W3C position name, or null.
constexpr const PcKey* PcKeyByCode(std::string_view code) {
    for (const PcKey& k : kPcKeys) {
        if (k.code == code) return &k;
    }
    return nullptr;
}

// The key of a USB HID usage, or null.
constexpr const PcKey* PcKeyByUsb(std::uint32_t usage) {
    for (const PcKey& k : kPcKeys) {
        if (k.usb == usage) return &k;
    }
    return nullptr;
}

// The key that types a printable ASCII character alone or with Shift on the US keyboard, or null.
constexpr const PcKey* PcKeyTyping(char c) {
    for (const PcKey& k : kPcKeys) {
        const auto code = static_cast<std::uint8_t>(c);
        if (!k.keypad && (k.plain.character == code || k.shift.character == code)) return &k;
    }
    return nullptr;
}

static_assert(BiosKeyFor(*PcKeyByCode("ArrowUp"), {}).scan == kScanUp);
static_assert(BiosKeyFor(*PcKeyByCode("Numpad8"), {}).scan == kScanUp);
static_assert(BiosKeyFor(*PcKeyByCode("KeyM"), {.ctrl = true}).character == kCharEnter);
static_assert(BiosKeyFor(*PcKeyByCode("BracketLeft"), {.ctrl = true}).character == kCharEsc);

}  // namespace pc
