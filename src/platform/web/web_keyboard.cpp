// The web backend's keyboard: the page's key events into the BIOS buffer, and the key test and read.
#include <emscripten/emscripten.h>

#include <iterator>

#include "platform/ansi.h"
#include "platform/bios_keys.h"
#include "platform/key_queue.h"
#include "platform/keyboard.h"
#include "platform/typist.h"
#include "platform/vga.h"
#include "platform/web/web_internal.h"

// The page calls these while the game waits (page.js translates the key events).
extern "C" {

// Types one key into the BIOS buffer; 0 when the buffer is full and drops it.
EMSCRIPTEN_KEEPALIVE int vv_key(int character, int scan) {
    if (web::Replaying()) return 0;  // a replay's keys are its script's alone
    const pc::BiosKey key{static_cast<std::uint8_t>(character), static_cast<std::uint8_t>(scan)};
    return pc::KeyQueuePush(key) ? 1 : 0;
}

// A click or a tap at (x, y) of the 320 x 200 picture, for the typists that turn it into keys; the page then
// wakes the game as it does for a key.
EMSCRIPTEN_KEEPALIVE void vv_click(int x, int y) {
    if (web::Replaying()) return;
    if (x >= 0 && x < pc::kScreenWidth && y >= 0 && y < pc::kScreenHeight) pc::TypistClick(x, y);
}

// The code page 437 code of a typed Unicode character, or -1 when the code page lacks it.
EMSCRIPTEN_KEEPALIVE int vv_cp437(int codepoint) {
    return codepoint < 0 ? -1 : pc::UnicodeToCp437(static_cast<std::uint32_t>(codepoint));
}

// The keys of the BIOS key table, for the page to find a key event's position among them.
EMSCRIPTEN_KEEPALIVE int vv_pc_key_count() { return static_cast<int>(std::size(pc::kPcKeys)); }

// The position name of key i (its W3C code, as the page's key events give it).
EMSCRIPTEN_KEEPALIVE const char* vv_pc_key_code(int i) {
    return i < 0 || i >= vv_pc_key_count() ? "" : pc::kPcKeys[i].code.data();
}

// The codes key i gives with shift keys held (bits: 1 Shift, 2 Ctrl, 4 Alt, 8 Num Lock), packed as
// character + 256 * scan code; codepoint is the character the page's layout makes of it (-1 for none).
// -1 when the key gives nothing: a combination the BIOS ignores, or a character code page 437 lacks.
EMSCRIPTEN_KEEPALIVE int vv_pc_key(int i, int shifts, int codepoint) {
    if (i < 0 || i >= vv_pc_key_count()) return -1;
    const pc::PcKey& key = pc::kPcKeys[i];
    const pc::KeyShifts held{(shifts & 1) != 0, (shifts & 2) != 0, (shifts & 4) != 0, (shifts & 8) != 0};
    pc::BiosKey codes = pc::BiosKeyFor(key, held);
    if (pc::TypesLayoutCharacter(key, held)) {
        const int character = vv_cp437(codepoint);
        if (character < 0) return -1;
        codes.character = static_cast<std::uint8_t>(character);
    }
    if (pc::IsNoKey(codes)) return -1;
    return codes.character + 256 * codes.scan;
}

}  // extern "C"

namespace pc {

// Keys arrive only while the game waits, and every polling loop waits a retrace between its tests.
bool KeyAvailable() {
    web::ReplayKeyTest();
    return KeyQueueSize() > 0;
}

BiosKey ReadKey() {
    if (!web::ReplayWaitForKey()) web::WaitUntil(web::kForever, true);
    BiosKey key{};
    (void)KeyQueuePop(key);
    return key;
}

}  // namespace pc
