// The web backend's keyboard: the page's key events into the BIOS buffer, and the key test and read.
#include <emscripten/emscripten.h>

#include "platform/ansi.h"
#include "platform/key_queue.h"
#include "platform/keyboard.h"
#include "platform/web/web_internal.h"

// The page calls these while the game waits (page.js translates the key events).
extern "C" {

// Types one key into the BIOS buffer; 0 when the buffer is full and drops it.
EMSCRIPTEN_KEEPALIVE int vv_key(int character, int scan) {
    const pc::BiosKey key{static_cast<std::uint8_t>(character), static_cast<std::uint8_t>(scan)};
    return pc::KeyQueuePush(key) ? 1 : 0;
}

// The code page 437 code of a typed Unicode character, or -1 when the code page lacks it.
EMSCRIPTEN_KEEPALIVE int vv_cp437(int codepoint) {
    return codepoint < 0 ? -1 : pc::UnicodeToCp437(static_cast<std::uint32_t>(codepoint));
}

}  // extern "C"

namespace pc {

// Keys arrive only while the game waits, and every polling loop waits a retrace between its tests.
bool KeyAvailable() { return KeyQueueSize() > 0; }

BiosKey ReadKey() {
    webpc::WaitUntil(webpc::kForever, true);
    BiosKey key{};
    (void)KeyQueuePop(key);
    return key;
}

}  // namespace pc
