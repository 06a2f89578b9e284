// Typists at the keyboard beside the person: the computer player, the pointer that turns clicks into keys.
// Each types into the same BIOS buffer, frame by frame; while one holds the turn, the person's keys other
// than Esc are turned away.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/keyboard.h"

namespace pc {

struct Typist {
    // True while the typist holds the turn; null for one that never does.
    bool (*holdsTurn)();
    // Called once for each retrace frame the backend's clock reaches (frame numbers rise; some may be
    // skipped when the machine falls behind); the typist may type with KeyQueuePush or KeyQueuePushFromTypist.
    void (*onFrame)(std::uint64_t frame);
    // True while it has keys left to type over the coming frames (a walk of the cursor under way): a
    // backend waiting for a key lets frames pass for it. Null for one that is never busy so.
    bool (*busy)() = nullptr;
    // A click or a tap at (x, y) of the 320 x 200 picture; null for a typist that takes none.
    void (*onClick)(int x, int y) = nullptr;
    // Whether it wants every frame even while not busy (a player that keeps time of its own), so that a
    // backend waiting for an event wakes at each tick for it.
    bool everyFrame = true;
};

// Typists that may be installed at once.
inline constexpr std::size_t kMaxTypists = 4;

// Installs a typist beside the others (once; nothing when kMaxTypists are installed); the pointer must stay
// valid while it is installed.
void AddTypist(const Typist* typist);

// Removes a typist (nothing when it is not installed).
void RemoveTypist(const Typist* typist);

// Removes every typist and forgets the frames reported, for a clock that starts again.
void RemoveAllTypists();

// True when a typist wants the next frame: one that wants every frame, or one that is busy.
bool TypistWantsFrames();

// True while an installed typist holds the turn.
bool TypistHoldsTurn();

// True while an installed typist is busy (Typist::busy).
bool TypistBusy();

// The backends call this as their retrace clock reaches a frame, also while they wait for a key; frames
// already reported are ignored.
void TypistFrame(std::uint64_t frame);

// The backends call this for a click or a tap on the picture, in its 320 x 200 coordinates.
void TypistClick(int x, int y);

// Whether a key from the person reaches the buffer now: always, except while a typist holds the turn,
// when only Esc does.
bool PersonMayType(BiosKey key);

}  // namespace pc
