// The keyboard service of each backend: a BIOS-like queue of (character code, scan code) pairs.
#pragma once

#include <cstdint>

namespace pc {

struct BiosKey {
    std::uint8_t character;  // 0 for the cursor keys
    std::uint8_t scan;
};

// True when a key is waiting; consumes nothing.
bool KeyAvailable();

// Waits for a key and takes it from the queue.
BiosKey ReadKey();

}  // namespace pc
