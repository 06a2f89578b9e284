// Mode 13h framebuffer primitives: pixels, lines, fills and the mode switch, all unclipped.
#pragma once

#include <cstdint>

// Writes colour at offset y * 320 + x of the video window, modulo 65536.
void PutPixel(std::int16_t x, std::int16_t y, std::uint8_t colour);

// The byte at offset y * 320 + x of the video window, modulo 65536.
std::uint8_t GetPixel(std::int16_t x, std::int16_t y);

// A straight line from (x1, y1) to (x2, y2), both end points included.
void DrawLine(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, std::uint8_t colour);

// Sets all 64000 visible bytes to colour.
void FillScreen(std::uint8_t colour);

// Zeroes bytes 0 to 65531 of the video window.
void ClearVideoMemory();

// Switches the video mode through the BIOS (0x13 graphics, 0x03 text).
void SetVideoMode(std::uint8_t mode);
