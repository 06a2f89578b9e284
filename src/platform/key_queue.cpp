// The BIOS type-ahead buffer: a ring of fixed size, no allocation.
#include "platform/key_queue.h"

#include "platform/typist.h"

namespace pc {
namespace {

// The waiting keys are the count slots from head on, wrapping: with head 14 and count 3 they are
// 14, 15 and 0.
BiosKey ring[kKeyQueueCapacity];
std::size_t head = 0;
std::size_t count = 0;
KeyQueueWatcher watcher = nullptr;

}  // namespace

bool KeyQueuePush(BiosKey key) { return PersonMayType(key) && KeyQueuePushFromTypist(key); }

bool KeyQueuePushFromTypist(BiosKey key) {
    if (count == kKeyQueueCapacity) return false;
    ring[(head + count) % kKeyQueueCapacity] = key;
    ++count;
    // Reached only once the key is stored and counted, so dropped keys are not reported.
    if (watcher != nullptr) watcher(key);
    return true;
}

bool KeyQueuePop(BiosKey& key) {
    if (count == 0) return false;
    key = ring[head];
    head = (head + 1) % kKeyQueueCapacity;
    --count;
    return true;
}

std::size_t KeyQueueSize() { return count; }

void SetKeyQueueWatcher(KeyQueueWatcher w) { watcher = w; }

// The watcher stays set.
void KeyQueueClear() {
    head = 0;
    count = 0;
}

}  // namespace pc
