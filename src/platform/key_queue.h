// The BIOS type-ahead buffer that every backend fills: a bounded FIFO that drops keys when full.
#pragma once

#include <cstddef>

#include "platform/keyboard.h"

namespace pc {

// Keys the buffer holds before it drops new ones.
inline constexpr std::size_t kKeyQueueCapacity = 16;

// Adds the person's key at the back; returns false (and drops it) when the buffer is full, or when the
// second typist holds the turn and the key is not Esc (typist.h).
bool KeyQueuePush(BiosKey key);

// Adds the second typist's key at the back; returns false (and drops it) when the buffer is full.
bool KeyQueuePushFromTypist(BiosKey key);

// Takes the key at the front; returns false when the buffer is empty.
bool KeyQueuePop(BiosKey& key);

// Keys waiting.
std::size_t KeyQueueSize();

// Called with every key the buffer takes, from the person or the second typist (null for none): what a
// recording of the match writes down.
using KeyQueueWatcher = void (*)(BiosKey key);
void SetKeyQueueWatcher(KeyQueueWatcher watcher);

// Drops every waiting key.
void KeyQueueClear();

}  // namespace pc
