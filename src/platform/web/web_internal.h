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

}  // namespace web
