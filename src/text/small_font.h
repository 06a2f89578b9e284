// The small font: 3 x 5 capitals on a fixed 4-pixel pitch, for labels.
#pragma once

#include <cstdint>

#include "runtime/short_text.h"

// Sets the pen position; the colour is kept.
void SetSmallPen(std::int16_t x, std::int16_t y);

// Sets the pen colour; the position is kept.
void SetSmallColour(std::uint8_t colour);

// Draws text at the pen and moves pen x on by 4 for every character.
void DrawSmallText(const ShortText& text);
