// PNG files of the picture, through libpng.
#pragma once

#include <cstdint>

namespace headless {

// Writes packed 8-bit RGB rows as a PNG; false when the file cannot be written.
bool WritePng(const char* path, const std::uint8_t* rgb, int width, int height);

}  // namespace headless
