// Recordings of a match: every key the keyboard buffer takes, written as a key script that the headless
// runner replays, and such a script played back into the buffer in the window.
//
// Both keep the runner's virtual clock beside the backend's real one: a retrace wait moves it to the start
// of the next tick, a delay by its milliseconds, and only a wait for a key by the real time it took. A key
// is stamped at the point of the game where the backend let it in (the end of a wait, a key test), so the
// runner types it at that same point and the replay follows the match frame for frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/keyboard.h"

namespace formats {

// Starts recording into path (written as the match goes); false with a one-line reason when it cannot be.
bool RecordingStart(const std::string& path, std::string& error);

// Takes one finished line of the recording (a step, without its newline).
using RecordingSink = void (*)(std::string_view line);

// Starts recording into the sink, line by line as each step is stamped; the time of day is the caller's to keep.
void RecordingStartTo(RecordingSink sink);

// While playing: goes on recording into the sink from where the script has brought the game, on the same clock,
// as if the game had been recorded from the start.
void PlaybackThenRecord(RecordingSink sink);

// While playing: how many of the script's steps have been typed, and whether all of them have.
std::size_t PlaybackStepsTyped();
bool PlaybackTypedAll();

// Starts playing a key script; false with the token it cannot read and why.
bool PlaybackStart(std::string_view script, std::string& badToken, std::string& reason);

// True while a recording is written, or a script is played.
bool Recording();
bool PlayingBack();

// The time of day the game reads: the backend's while recording (which the recording keeps), the
// script's while playing one that has it. Returns clock's time otherwise.
pc::TimeOfDay RecordedTimeOfDay(pc::TimeOfDay clock);

// The backend's waits and key tests, after each has happened. A blocking key read reports its start and
// then the real time it waited.
void RecordingRetrace();
void RecordingDelay(std::uint16_t ms);
void RecordingKeyTest();
void RecordingKeyReadStarts();
void RecordingKeyReadWaited(std::int64_t realNs);

// While recording: whether a key the buffer takes now would be typed here by a replay. It would not once the
// game has looked at the keyboard since the last step within the millisecond a step's wait reaches from it:
// the replay types the step at that earlier look, so the key waits for the clock to move on (unless the game
// keeps looking without the clock moving, where it can wait no longer).
bool RecordingTypesHere();

// While playing: how long (virtual ns from now) a blocking key read waits before the next scripted key
// is due, or -1 when the script has no more keys.
std::int64_t PlaybackWaitBeforeNextKey();

// While playing: true when the script has run out and the last key test was a poll for a key that will not
// come (as the runner ends a run there).
bool PlaybackEnded();

// Writes out what is left of a recording (at the end of the program).
void RecordingFinish();

}  // namespace formats
