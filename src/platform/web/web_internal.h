// What the web backend's files share: the page's clock, the waits that give the page its turn, the picture.
#pragma once

#include <cstdint>

namespace webpc {

// The page's monotonic clock (performance.now()), in milliseconds.
double NowMs();

// Starts the retrace clock: tick 0 is now.
void StartRetraceClock();

// The start of retrace tick n, in the page's milliseconds (1/70.086 s apart from tick 0, never drifting).
double TickTime(std::int64_t n);

// The tick whose interval holds time t.
std::int64_t TickIndex(double t);

// Hands the page its turn until deadline, or until a key is waiting when untilKey. While it waits the page
// runs its events, and the picture is shown as it stands, at most once per retrace tick.
void WaitUntil(double deadline, bool untilKey);

// The game may have changed the picture (or the text screen) since it was last shown.
void NotePictureMayHaveChanged();

// Shows the picture or the text screen now if it differs from what the page shows.
void ShowIfChanged();

// Clears the text screen and puts its cursor at the top left, as a mode set does.
void ResetTextScreen();

// Hands the text screen to the page if it changed since the last time.
void ShowTextScreen();

}  // namespace webpc
