// The medium font: 8 x 8 glyphs with advances of 3 to 8 pixels, for short texts.
#pragma once

#include <cstdint>

#include "runtime/short_text.h"

// Sets the pen position; the colour is kept.
void SetMediumPen(std::int16_t x, std::int16_t y);

// Sets the pen colour; the position is kept.
void SetMediumColour(std::uint8_t colour);

// Draws text at the pen and moves pen x on by each character's advance.
void DrawMediumText(const ShortText& text);

// How far a character moves the pen: its advance, 0 for one that drops out of the text.
std::uint8_t MediumAdvance(std::uint8_t c);
