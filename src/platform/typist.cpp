// The second typist: the turn check on the person's keys and the once-per-frame call.
#include "platform/typist.h"

#include "platform/bios_keys.h"

namespace pc {
namespace {

const Typist* typist = nullptr;
bool anyFrame = false;
std::uint64_t lastFrame = 0;

}  // namespace

void SetTypist(const Typist* t) {
    typist = t;
    anyFrame = false;
    lastFrame = 0;
}

bool HaveTypist() { return typist != nullptr; }

bool TypistHoldsTurn() { return typist != nullptr && typist->holdsTurn(); }

void TypistFrame(std::uint64_t frame) {
    if (typist == nullptr || (anyFrame && frame <= lastFrame)) return;
    anyFrame = true;
    lastFrame = frame;
    typist->onFrame(frame);
}

bool PersonMayType(BiosKey key) { return key.character == kCharEsc || !TypistHoldsTurn(); }

}  // namespace pc
