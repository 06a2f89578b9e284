// A strip along the bottom of the window for what the window says beside the game: online, the seat, the
// room and the other player; whatever else a player should see there (a computer thinking). The window has
// it only while it holds text, in fullscreen too, and the picture fits above it. It is never part of the
// 320 x 200 picture: F12's and Shift+F12's pictures and a recording leave it out.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>

namespace sdl {

// Shows one line of text (UTF-8; a character code page 437 lacks shows as '?') in the strip from now on;
// empty text takes the strip away.
void SetStatus(const std::string& text);

// The text shown, empty without a strip.
const std::string& Status();

// How many pixel rows the strip takes at the bottom of a window of that size in pixels (0 without a strip),
// never more than half of it.
int StatusStripHeight(int windowWidth, int windowHeight);

// Counts the strip's changes, so that the display can tell when to lay the window out and draw it again.
std::uint32_t StatusVersion();

// Draws the strip into width x height 32-bit pixels of the format, pitch bytes a row.
void DrawStatusStrip(std::uint8_t* pixels, int width, int height, int pitch, const SDL_PixelFormat* format);

}  // namespace sdl
