// PNG files of the picture, through libpng: written by the runner, read back by the tests.
#pragma once

#include <cstdint>
#include <vector>

namespace formats {

// Writes packed 8-bit RGB rows as a PNG; false when the file cannot be written.
bool WritePng(const char* path, const std::uint8_t* rgb, int width, int height);

// Reads a PNG as packed 8-bit RGB; false when the file is missing or not a PNG.
bool ReadPng(const char* path, std::vector<std::uint8_t>& rgb, int& width, int& height);

}  // namespace formats
