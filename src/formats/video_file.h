// Moving pictures of a run: animated WebP through libwebp's animation encoder, a frame stored only when
// the picture changes and held for as long as it stayed on the screen.
#pragma once

#include <cstdint>
#include <string>

namespace formats {

// Starts a new animation of width x height pixels, to be written to path by VideoFinish.
void VideoStart(std::string path, int width, int height);

// The picture (packed 8-bit RGB) shown from ms on; it ends the frame before unless it is the same picture.
// A frame replaced within its first millisecond was never seen and is dropped.
void VideoOffer(const std::uint8_t* rgb, std::uint64_t ms);

// Ends the last frame at ms, encodes and writes the file; false with a one-line reason when it fails.
bool VideoFinish(std::uint64_t ms, std::string& error);

// Frames stored so far, the one still showing included.
int VideoFrames();

}  // namespace formats
