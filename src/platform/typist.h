// A second typist at the keyboard beside the person, such as a computer player: it types into the same BIOS
// buffer, frame by frame, and while it holds the turn the person's keys other than Esc are turned away.
#pragma once

#include <cstdint>

#include "platform/keyboard.h"

namespace pc {

struct Typist {
    // True while the typist holds the turn.
    bool (*holdsTurn)();
    // Called once for each retrace frame the backend's clock reaches (frame numbers rise; some may be
    // skipped when the machine falls behind); the typist may type with KeyQueuePushFromTypist.
    void (*onFrame)(std::uint64_t frame);
};

// Installs the typist (null for none); the pointer must stay valid while it is installed.
void SetTypist(const Typist* typist);

// True when a typist is installed.
bool HaveTypist();

// True while the installed typist holds the turn.
bool TypistHoldsTurn();

// The backends call this as their retrace clock reaches a frame, also while they wait for a key; frames
// already reported are ignored.
void TypistFrame(std::uint64_t frame);

// Whether a key from the person reaches the buffer now: always, except while the typist holds the turn,
// when only Esc does.
bool PersonMayType(BiosKey key);

}  // namespace pc
