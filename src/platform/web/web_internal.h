// What the web backend's files share: the page's clock, the waits that give the page its turn, the picture.
#pragma once

#include <cstdint>
#include <limits>

#include "platform/clock.h"

namespace web {

// The page's monotonic clock (performance.now()), in nanoseconds.
std::int64_t NowNs();

// Starts the retrace clock: tick 0 is now.
void StartRetraceClock();

// Hands the page its turn until deadline (of NowNs), or until a key is waiting when untilKey. While it
// waits the page runs its events, and the picture is shown as it stands, at most once per retrace tick.
void WaitUntil(std::int64_t deadline, bool untilKey);

// The deadline of a wait for a key alone.
inline constexpr std::int64_t kForever = std::numeric_limits<std::int64_t>::max();

// The game may have changed the picture (or the text screen) since it was last shown.
void NotePictureMayHaveChanged();

// Shows the picture or the text screen now if it differs from what the page shows.
void ShowIfChanged();

// A mode set has cleared the text screen (the shared hardware model clears it): the page is to show it.
void ResetTextScreen();

// The 256 colours of a DAC (6 bits a channel) as RGBA words (red first in memory).
void DacColours(const std::uint8_t* dac, std::uint32_t* out);

// The picture as last handed to the page: its 320 x 200 pixels, and the RGBA of each pixel value.
const std::uint8_t* ShownPixels();
const std::uint32_t* ShownColours();

// The same picture as 320 x 200 RGBA words.
const std::uint8_t* ShownRgba();

// The text screen's 720 x 400 picture as last handed to the page, and the RGBA of each pixel value.
const std::uint8_t* TextPixels();
const std::uint32_t* TextColours();

// Hands the text screen to the page, as text and as a picture, if it or its colours changed since the last time.
void ShowTextScreen(bool coloursChanged);

// Replays: the replays' module plays a key script that the page hands it before the game starts
// (web_replay.cpp), at the points where the recording took each key; the page's own module has none
// (web_no_replay.cpp), so that the recordings' code is not in what every visit downloads. The backend calls
// each after its own wait or key test has happened.

// True while a script plays: the person's keys, clicks and taps are kept out meanwhile.
bool Replaying();

// A retrace wait, and a delay of ms, as the script's clock counts them.
void ReplayRetrace();
void ReplayDelay(std::uint16_t ms);

// The time of day the game reads: the script's while one plays, else the page's.
pc::TimeOfDay ReplayTimeOfDay(pc::TimeOfDay page);

// A key test; ends the program there when the script has run out and the game polls for a key that will
// not come.
void ReplayKeyTest();

// A blocking key read: while a script plays, waits until its next key is in the buffer (ending the program
// when it has no more) and returns true; false at once when none plays.
bool ReplayWaitForKey();

}  // namespace web
