// The clock service of each backend: millisecond delays and the time of day.
#pragma once

#include <cstdint>

namespace pc {

struct TimeOfDay {
    std::uint8_t hour, minute, second, hundredths;
};

// Waits about ms milliseconds; 0 returns at once.
void Delay(std::uint16_t ms);

// The time of day, as DOS reports it.
TimeOfDay Now();

}  // namespace pc
