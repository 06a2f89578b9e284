// Screenshots from the window as PNG files.
#include "platform/sdl/screenshots.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "formats/png_file.h"
#include "platform/sdl/sdl_internal.h"
#include "platform/text_screen.h"
#include "platform/vga.h"

namespace sdl {
namespace {

namespace fs = std::filesystem;

// XDG_PICTURES_DIR as ~/.config/user-dirs.dirs sets it for a desktop session: XDG_PICTURES_DIR="$HOME/...".
std::string PicturesFromUserDirs(const std::string& home) {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const fs::path file =
        (config != nullptr && *config != '\0' ? fs::path(config) : fs::path(home) / ".config") / "user-dirs.dirs";
    std::ifstream in(file);
    std::string line;
    const std::string key = "XDG_PICTURES_DIR=\"";
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) != 0 || line.size() < key.size() + 1 || line.back() != '"') continue;
        std::string value = line.substr(key.size(), line.size() - key.size() - 1);
        if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
        if (!value.empty() && value[0] == '/') return value;
    }
    return "";
}

bool Save(const std::string& path, const std::uint8_t* rgb, int width, int height) {
    std::error_code error;
    fs::create_directories(fs::path(path).parent_path(), error);
    return !error && formats::WritePng(path.c_str(), rgb, width, height);
}

}  // namespace

std::string ScreenshotFolder() {
    const char* pictures = std::getenv("XDG_PICTURES_DIR");
    if (pictures != nullptr && pictures[0] == '/') return (fs::path(pictures) / "Viivaruutu").string();
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') return "";
    const std::string fromUserDirs = PicturesFromUserDirs(home);
    if (!fromUserDirs.empty()) return (fs::path(fromUserDirs) / "Viivaruutu").string();
    return (fs::path(home) / "Pictures" / "Viivaruutu").string();
}

std::string ScreenshotPath(const std::string& folder, const std::tm& when) {
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "viivaruutu-%Y-%m-%d-%H%M%S", &when);
    std::string path = (fs::path(folder) / (std::string(stamp) + ".png")).string();
    for (int n = 2; fs::exists(path); ++n)
        path = (fs::path(folder) / (std::string(stamp) + "-" + std::to_string(n) + ".png")).string();
    return path;
}

void SaveScreenshot(Screenshot kind) {
    const std::string folder = ScreenshotFolder();
    if (folder.empty()) {
        std::fputs("viivaruutu: no folder for pictures (HOME is not set)\n", stderr);
        return;
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const std::string path = ScreenshotPath(folder, local);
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
        rgb.resize(static_cast<std::size_t>(width * height * 3));
        pc::RenderRgb(rgb.data());
    } else {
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
