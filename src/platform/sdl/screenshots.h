// Screenshots from the window: F12 saves the picture with its exact palette colours (320 x 200, or the
// 720 x 400 text screen), Shift+F12 the window's picture as it is shown, as PNG files in the player's
// pictures folder, named by date and time. The path goes to standard error.
#pragma once

#include <ctime>
#include <string>

#include "platform/sdl/key_translation.h"

namespace sdl {

// The folder: Viivaruutu in the player's pictures folder (settings::PicturesFolder); empty when there is
// none, and then why says why.
std::string ScreenshotFolder(std::string& why);

// A name in folder for a picture taken at when that no file has yet: viivaruutu-YYYY-MM-DD-HHMMSS.png,
// then -2, -3, ... for more in the same second.
std::string ScreenshotPath(const std::string& folder, const std::tm& when);

// Saves one (reporting the path or what went wrong on standard error).
void SaveScreenshot(Screenshot kind);

}  // namespace sdl
