// The web backend's calls into the page that hosts it (page.js): the only place C++ meets JavaScript.
#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace web {

// Gives the page its turn for ms milliseconds, or until a key arrives when untilKey.
void PageSleep(double ms, bool untilKey);

// Shows a mode set: 0x13 the picture, anything else the text screen.
void PageSetMode(std::uint8_t mode);

// Tells the page that the picture (ShownPixels, ShownColours) is new.
void PageShowPicture();

// Shows the 80 x 25 text screen: one Unicode character and one colour 0..15 per cell, row by row.
void PageShowText(const std::uint16_t* glyphs, const std::uint8_t* colours);

// Shows the text screen's 720 x 400 picture of RGBA bytes, drawn in the VGA's font.
void PageShowTextPicture(const std::uint8_t* rgba);

// Counts a retrace waited (the page shows the count to its tests).
void PageRetrace(std::uint32_t frames);

// Tells the page that the program has ended with an exit code.
void PageEnded(int code);

// The page's local time of day.
pc::TimeOfDay PageTimeOfDay();

}  // namespace web
