// The game's files of its own: the configuration file the player writes, and the window the game remembers.
//
// Both are read as hostile input: anything malformed gives one warning naming the file and the line, and the
// game goes on with its defaults. The configuration file is never written by the game; the remembered window
// is written whole to a temporary file that then takes its place, so a crash never leaves half a file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "settings/settings.h"

namespace settings {

// $XDG_CONFIG_HOME/viivaruutu/viivaruutu.conf, or ~/.config/...; on Windows viivaruutu.conf in
// %APPDATA%\Viivaruutu. Empty when there is no such folder.
std::string ConfigFilePath();

// $XDG_STATE_HOME/viivaruutu, or ~/.local/state/viivaruutu; on Windows %LOCALAPPDATA%\Viivaruutu. Empty
// when there is no such folder.
std::string StateDirectory();

// The player's pictures folder: $XDG_PICTURES_DIR (from the environment or ~/.config/user-dirs.dirs),
// otherwise $HOME/Pictures; on Windows the Pictures folder it knows. Empty when there is none, and then
// why says why.
std::string PicturesFolder(std::string& why);

// The lines of a configuration file as (setting, value) pairs; nullopt with a warning ("FILE line N: ...")
// for the first malformed line. file names the text in the warning.
std::optional<std::vector<std::pair<std::string, std::string>>> ReadConfigText(std::string_view text,
                                                                               const std::string& file,
                                                                               std::string& warning);

// Applies (setting, value) pairs over settings; false with a warning naming the first bad pair.
bool ApplySettings(const std::vector<std::pair<std::string, std::string>>& given, Settings& settings,
                   std::string& warning);

// Reads the configuration file at path into settings; a missing file is no error, an unreadable or malformed
// one leaves settings as they were and gives the warning.
bool LoadConfigFile(const std::string& path, Settings& settings, std::string& warning);

// The window as the game last left it.
struct WindowState {
    int x = 0, y = 0;
    int width = 0, height = 0;  // the size it had as a window (not in fullscreen)
    bool fullscreen = false;
};

// The state file's text, and reading it back; nullopt with a warning when it is malformed.
std::string WindowStateText(const WindowState& state);
std::optional<WindowState> ReadWindowStateText(std::string_view text, const std::string& file, std::string& warning);

// The state file in directory: reads it (a missing file gives nullopt and no warning), and writes it
// atomically, making the directory if need be; false with a reason when it could not be written.
std::optional<WindowState> LoadWindowState(const std::string& directory, std::string& warning);
bool SaveWindowState(const std::string& directory, const WindowState& state, std::string& error);

// Text for a warning line: control bytes and NUL as \xHH, so that a file's stray bytes neither cut the line
// short nor reach the terminal as escapes.
std::string Printable(std::string_view text);

// The longest file read; a longer one is malformed.
inline constexpr std::size_t kMaxFileBytes = 64 * 1024;

}  // namespace settings
