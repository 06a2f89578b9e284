// The picture drawn by the graphics card through SDL's OpenGL renderer, the same picture the software scaler
// makes (within one colour step for sharp and nearest; the crt filter's mask laid over as a texture).
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/scaler.h"

namespace sdl {

// Whether SDL's OpenGL renderer runs on graphics hardware here: false for a software rasteriser (llvmpipe,
// softpipe, swrast) or no OpenGL at all. Probed once in a hidden window.
bool GpuIsHardware();

// Whether a GL_RENDERER string names a software rasteriser.
bool GpuNameIsSoftware(const char* name);

// Starts drawing the window (made with SDL_WINDOW_OPENGL) through SDL's OpenGL renderer; false when it cannot.
bool GpuStart(SDL_Window* window);

// The OpenGL driver's name for the renderer started (GL_RENDERER, e.g. "llvmpipe (LLVM 15.0.6, 256 bits)"),
// empty when it gives none.
std::string GpuName();

// Ends drawing through the OpenGL renderer (one that started but cannot be used), before its window goes.
void GpuStop();

// Draws the source picture (width x height indexed pixels through 256 ARGB8888 colours) in the largest 4:3
// box of the window with the filter, and shows it.
void GpuPresent(const std::uint8_t* pixels, int width, int height, const std::uint32_t* colours, pc::Filter filter);

// The picture as last presented (inside its black border), as packed 8-bit RGB; false without one.
bool GpuPictureRgb(std::vector<std::uint8_t>& rgb, int& width, int& height);

}  // namespace sdl
