// Screenshots from the window as PNG files.
#include "platform/sdl/screenshots.h"

#include <cstdio>
#include <filesystem>
#include <vector>

#include "formats/png_file.h"
#include "platform/sdl/sdl_internal.h"
#include "platform/system_clock.h"
#include "platform/text_screen.h"
#include "platform/vga.h"
#include "settings/files.h"

namespace sdl {
namespace {

namespace fs = std::filesystem;

// Makes the missing folders on the way to path first, since the game's own folder may not exist
// yet. An existing folder sets no error, so the error code is tested and not the call's result; on
// an error no PNG is tried.
bool Save(const std::string& path, const std::uint8_t* rgb, int width, int height) {
    std::error_code error;
    fs::create_directories(fs::path(path).parent_path(), error);
    return !error && formats::WritePng(path.c_str(), rgb, width, height);
}

}  // namespace

std::string ScreenshotFolder(std::string& why) {
    const std::string pictures = settings::PicturesFolder(why);
    // An empty result is passed on as it is: joined to the name, it would give a relative path in
    // the working directory.
    return pictures.empty() ? "" : (fs::path(pictures) / "Viivaruutu").string();
}

std::string ScreenshotPath(const std::string& folder, const std::tm& when) {
    // With a four-digit year the stamp takes 28 characters and its ending zero, so 32 bytes hold
    // it; a longer prefix needs a larger array.
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "viivaruutu-%Y-%m-%d-%H%M%S", &when);
    std::string path = (fs::path(folder) / (std::string(stamp) + ".png")).string();
    // Counting starts at 2 because the plain name is the first: a third picture in one second ends
    // in -3.
    for (int n = 2; fs::exists(path); ++n)
        path = (fs::path(folder) / (std::string(stamp) + "-" + std::to_string(n) + ".png")).string();
    return path;
}

// The early returns come before Save, the step that makes the folder and writes the file.
void SaveScreenshot(Screenshot kind) {
    std::string why;
    const std::string folder = ScreenshotFolder(why);
    if (folder.empty()) {
        std::fprintf(stderr, "viivaruutu: no folder for pictures (%s)\n", why.c_str());
        return;
    }
    const std::string path = ScreenshotPath(folder, pc::LocalCalendar(std::time(nullptr)));
    std::vector<std::uint8_t> rgb;
    int width = 0, height = 0;
    if (kind == Screenshot::Window) {
        if (!WindowPictureRgb(rgb, width, height)) {
            std::fputs("viivaruutu: no window picture to save\n", stderr);
            return;
        }
    } else if (pc::VgaMode() == pc::kModeGraphics) {
        width = pc::kScreenWidth;
        height = pc::kScreenHeight;
        // Sized before the call, which gets only a bare pointer: 320 x 200 x 3 is 192000 bytes.
        rgb.resize(static_cast<std::size_t>(width * height * 3));
        pc::RenderRgb(rgb.data());
    } else {
        // Every mode but graphics is taken as the text screen.
        width = pc::kTextPixelWidth;
        height = pc::kTextPixelHeight;
        rgb.resize(static_cast<std::size_t>(width * height * 3));
        pc::RenderTextRgb(rgb.data());
    }
    if (Save(path, rgb.data(), width, height)) {
        std::fprintf(stderr, "viivaruutu: saved %s\n", path.c_str());
    } else {
        std::fprintf(stderr, "viivaruutu: cannot save %s\n", path.c_str());
    }
}

}  // namespace sdl
