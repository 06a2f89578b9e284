// What a player can set from the command line or the configuration file, and the one table of those settings.
//
// Adding a setting is a change in two places of this module alone: a field in Settings below and a row in the
// table in settings.cpp (its name, the name of its value, its help line in English and in Finnish, and how its
// value is read). The row makes it a command-line option (--name), a line of the configuration file
// (name = value) and a line of --help; a backend's main then reads the field.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace settings {

struct WindowSize {
    int width, height;
};

// The settings as read; a field left empty means the game's own default (or what the game remembered).
struct Settings {
    std::optional<bool> fullscreen;       // --fullscreen: start in fullscreen
    std::optional<WindowSize> window;     // --window WxH: the window's size in pixels
    std::optional<std::string> computer;  // --computer 1|2|both: the side the computer plays
    std::optional<std::string> level;     // --level 1|2|3|4: the computer's skill
    std::optional<std::string> filter;    // --filter sharp|nearest|crt: how the picture is enlarged
    std::optional<std::string> renderer;  // --renderer auto|software|gpu: who draws the picture
    std::optional<std::string> record;    // --record FILE: write the match as a key script
    std::optional<std::string> play;      // --play FILE: replay a recorded match
    std::optional<std::string> online;    // --online URL: play an online match on a server
    std::optional<std::string> language;  // --language fi|en: the language of the game's texts
    std::optional<int> reconnect;         // --reconnect S: how long a dropped online connection is made again
};

// One setting: how it is named and shown, and how its value is read.
struct Setting {
    std::string name;       // the option without its dashes, and the key in the configuration file
    std::string valueName;  // what --help shows for the value; empty for a switch (on when given)
    std::string help;       // the line of --help
    std::string finnish;    // the line of --help in Finnish
    // Reads a value into settings ("yes"/"no" and their kin for a switch); false with a reason when malformed.
    std::function<bool(std::string_view value, Settings& settings, std::string& reason)> read;
};

// Every setting, in the order --help lists them.
const std::vector<Setting>& AllSettings();

// The setting of that name, or null.
const Setting* FindSetting(std::string_view name);

// Reads a switch's value: yes/no, true/false, on/off, 1/0 (any case).
std::optional<bool> ReadSwitch(std::string_view value);

// Reads decimal digits alone (no sign, no spaces) as a number from low to high.
bool ReadNumber(std::string_view text, std::uint64_t low, std::uint64_t high, std::uint64_t& value);

// Reads "WxH" (e.g. 960x720) within the sizes a window can have.
bool ReadWindowSize(std::string_view value, WindowSize& size, std::string& reason);

// The smallest and largest window the game opens.
inline constexpr WindowSize kMinWindow{320, 240};
inline constexpr WindowSize kMaxWindow{16384, 16384};

}  // namespace settings
