// libFuzzer target for the configuration file and the remembered window's file: no crash, a refusal is one
// printable line naming the file, and what is accepted applies cleanly (the window's state reads back the same).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "settings/files.h"

namespace {

void CheckWarning(const std::string& warning, const std::string& file) {
    if (warning.rfind(file, 0) != 0) std::abort();
    for (const char c : warning) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) std::abort();  // stray bytes are escaped
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string file = "viivaruutu.conf";

    std::string warning;
    const auto pairs = settings::ReadConfigText(text, file, warning);
    if (!pairs) {
        CheckWarning(warning, file);
    } else {
        settings::Settings s;
        if (!settings::ApplySettings(*pairs, s, warning)) std::abort();  // checked once, applies always
    }

    warning.clear();
    const auto state = settings::ReadWindowStateText(text, "window", warning);
    if (!state) {
        CheckWarning(warning, "window");
        return 0;
    }
    const auto again = settings::ReadWindowStateText(settings::WindowStateText(*state), "window", warning);
    if (!again || again->x != state->x || again->y != state->y || again->width != state->width ||
        again->height != state->height || again->fullscreen != state->fullscreen) {
        std::abort();
    }
    return 0;
}
