// What the web backend's files share: the page's clock, the waits that give the page its turn, the picture.
#pragma once

#include <cstdint>
#include <limits>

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

// Hands the text screen to the page, as text and as a picture, if it or its colours changed since the last time.
void ShowTextScreen(bool coloursChanged);

}  // namespace web
