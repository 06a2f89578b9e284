// A font's pen: where the next character goes and in which colour, kept between calls.
#pragma once

#include <cstdint>

// A coordinate moved by delta pixels. The sum wraps in 16 bits, as the original's registers did,
// so a pen pushed past 32767 comes back at -32768.
constexpr std::int16_t Moved(std::int16_t at, int delta) { return static_cast<std::int16_t>(at + delta); }

struct Pen {
    std::int16_t x = 0, y = 0;  // the top-left pixel of the next character's cell
    std::uint8_t colour = 0;    // the palette index of the ink

    // Puts the pen at (toX, toY); the colour is kept.
    constexpr void MoveTo(std::int16_t toX, std::int16_t toY) {
        x = toX;
        y = toY;
    }

    // Moves the pen right past a character that takes advance columns.
    constexpr void Advance(int advance) { x = Moved(x, advance); }
};
