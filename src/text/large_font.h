// The large font: a heavy proportional face of 26 x 29 cells, for headings.
#pragma once

#include <cstdint>

#include "runtime/short_text.h"

// Sets the pen position; the colour is kept.
void SetLargePen(std::int16_t x, std::int16_t y);

// Sets the pen colour; the position is kept.
void SetLargeColour(std::uint8_t colour);

// Draws text at the pen and moves pen x on by each character's advance.
void DrawLargeText(const ShortText& text);
