// The time of day as the programs' --time option writes it.
#pragma once

#include <string>

#include "platform/clock.h"

namespace pc {

// Reads HH:MM:SS.hh (hundredths); false when the text is not one.
bool ParseTimeOfDay(const char* text, TimeOfDay& time);

// Writes the time as HH:MM:SS.hh.
std::string TimeOfDayText(TimeOfDay time);

}  // namespace pc
