// The configuration file and the remembered window, both read as INI lines, the window written atomically.
#include "settings/files.h"

#include "settings/system_files.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace settings {
namespace {

// The longest line read: the common INI readers keep a line in a buffer of 200 bytes, its end of line and
// NUL included, so a file that they read whole is read whole here too.
constexpr std::size_t kMaxLine = 198;

constexpr const char* kStateFile = "window";

// One name = value line, and where it is.
struct Line {
    std::string name, value;
    int number;
};

// A text's lines that are not read at all: a NUL byte, or a line longer than kMaxLine.
bool CheckLines(std::string_view text, int& badLine, std::string& reason) {
    int line = 1;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\n') {
            if (i - start > kMaxLine) {
                badLine = line;
                reason = "the line is longer than " + std::to_string(kMaxLine) + " characters";
                return false;
            }
            start = i + 1;
            ++line;
        } else if (text[i] == '\0') {
            badLine = line;
            reason = "a NUL byte";
            return false;
        }
    }
    return true;
}

// A section's name, and the name that an indented line continues, are kept to this many characters.
constexpr std::size_t kMaxName = 49;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Where a part of a line ends: at one of stops, or at a ';' after a blank, which starts a comment.
std::size_t PartEnd(std::string_view s, std::string_view stops) {
    bool afterBlank = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (stops.find(s[i]) != std::string_view::npos || (afterBlank && s[i] == ';')) return i;
        afterBlank = IsBlank(s[i]);
    }
    return s.size();
}

// The INI lines as the common readers take them: a UTF-8 byte order mark first is skipped; blank lines and
// lines that start with '#' or ';' are comments, and so is the rest of a setting's line from a ';' after a
// blank; a line of name = value (or name: value) gives a setting; an indented line after one gives its name
// another value, the whole line; [section] starts a section. Every line of a setting is kept in order with
// its number; false with the first malformed line and why, after the whole text has been read.
bool ParseIni(std::string_view text, std::vector<Line>& lines, int& badLine, std::string& reason) {
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    const auto fail = [&](int number, std::string why) {
        if (badLine == 0) {
            badLine = number;
            reason = std::move(why);
        }
    };
    std::string section, previousName;
    int number = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t newline = text.find('\n', at);
        const std::size_t end = newline == std::string_view::npos ? text.size() : newline + 1;
        std::string_view line = text.substr(at, end - at);
        at = end;
        ++number;
        if (number == 1 && line.substr(0, kByteOrderMark.size()) == kByteOrderMark)
            line.remove_prefix(kByteOrderMark.size());
        const std::string_view start = Trimmed(line);
        const bool indented = !start.empty() && start.data() != line.data();
        if (start.empty() || start.front() == '#' || start.front() == ';') continue;
        if (!previousName.empty() && indented) {
            if (!section.empty()) fail(number, "sections are not used here ([" + section + "])");
            lines.push_back({previousName, std::string(start), number});
        } else if (start.front() == '[') {
            const std::size_t close = PartEnd(start.substr(1), "]") + 1;
            if (close >= start.size() || start[close] != ']') {
                fail(number, "not a setting (name = value)");
                continue;
            }
            section = start.substr(1, std::min<std::size_t>(close - 1, kMaxName));
            previousName.clear();
        } else {
            const std::size_t separator = PartEnd(start, "=:");
            if (separator == start.size() || start[separator] == ';') {
                fail(number, "not a setting (name = value)");
                continue;
            }
            const std::string_view rest = start.substr(separator + 1);
            const std::string_view name = Trimmed(start.substr(0, separator));
            previousName = name.substr(0, kMaxName);
            if (!section.empty()) fail(number, "sections are not used here ([" + section + "])");
            lines.push_back({std::string(name), std::string(Trimmed(rest.substr(0, PartEnd(rest, "")))), number});
        }
    }
    return badLine == 0;
}

// Reads name = value lines outside any section.
std::optional<std::vector<Line>> ReadLines(std::string_view text, const std::string& file, std::string& warning) {
    int badLine = 0;
    std::string reason;
    if (text.size() > kMaxFileBytes) {
        warning = Printable(file) + ": larger than " + std::to_string(kMaxFileBytes / 1024) + " KiB";
        return std::nullopt;
    }
    if (!CheckLines(text, badLine, reason)) {
        warning = Printable(file) + " line " + std::to_string(badLine) + ": " + reason;
        return std::nullopt;
    }
    std::vector<Line> lines;
    if (!ParseIni(text, lines, badLine, reason)) {
        warning = Printable(file) + " line " + std::to_string(badLine) + ": " + Printable(reason);
        return std::nullopt;
    }
    return lines;
}

// Reads a whole file of at most kMaxFileBytes (one byte more shows it is too long); false when it is missing
// (missing true) or unreadable.
bool ReadFile(const std::string& path, std::string& text, bool& missing) {
    missing = false;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        missing = errno == ENOENT;
        return false;
    }
    text.assign(kMaxFileBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (in.bad()) return false;
    text.resize(static_cast<std::size_t>(in.gcount()));
    return true;
}

bool ReadInt(std::string_view text, int low, int high, int& value) {
    if (text.empty() || text.size() > 7) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value >= low && value <= high;
}

}  // namespace

std::string Printable(std::string_view text) {
    std::string shown;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            shown += hex;
        } else {
            shown += c;
        }
    }
    return shown;
}

std::optional<std::vector<std::pair<std::string, std::string>>> ReadConfigText(std::string_view text,
                                                                               const std::string& file,
                                                                               std::string& warning) {
    const auto lines = ReadLines(text, file, warning);
    if (!lines) return std::nullopt;
    // Every name must be a setting and every value readable, checked here so that the warning has its line.
    Settings scratch;
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const auto& [name, value, number] : *lines) {
        pairs.emplace_back(name, value);
        const Setting* setting = FindSetting(name);
        std::string reason;
        if (setting == nullptr) {
            reason = "unknown setting '" + name + "'";
        } else if (!setting->read(value, scratch, reason)) {
            reason = name + " " + reason;
        } else {
            continue;
        }
        warning = Printable(file) + " line " + std::to_string(number) + ": " + Printable(reason);
        return std::nullopt;
    }
    return pairs;
}

bool ApplySettings(const std::vector<std::pair<std::string, std::string>>& given, Settings& settings,
                   std::string& warning) {
    Settings result = settings;
    for (const auto& [name, value] : given) {
        const Setting* setting = FindSetting(name);
        std::string reason;
        if (setting == nullptr) {
            warning = "unknown setting '" + Printable(name) + "'";
            return false;
        }
        if (!setting->read(value, result, reason)) {
            warning = name + " " + Printable(reason);
            return false;
        }
    }
    settings = result;
    return true;
}

bool LoadConfigFile(const std::string& path, Settings& settings, std::string& warning) {
    std::string text;
    bool missing = false;
    if (!ReadFile(path, text, missing)) {
        if (missing) return true;
        warning = Printable(path) + ": cannot be read (" + std::strerror(errno) + ")";
        return false;
    }
    const auto pairs = ReadConfigText(text, path, warning);
    return pairs && ApplySettings(*pairs, settings, warning);
}

std::string WindowStateText(const WindowState& s) {
    std::ostringstream out;
    out << "# The window as Viivaruutu 2 last left it; the game writes this file at its end.\n"
        << "x = " << s.x << "\ny = " << s.y << "\nwidth = " << s.width << "\nheight = " << s.height
        << "\nfullscreen = " << (s.fullscreen ? "yes" : "no") << "\n";
    return out.str();
}

std::optional<WindowState> ReadWindowStateText(std::string_view text, const std::string& file, std::string& warning) {
    const auto lines = ReadLines(text, file, warning);
    if (!lines) return std::nullopt;
    WindowState state;
    for (const auto& [name, value, number] : *lines) {
        bool ok = false;
        if (name == "x" || name == "y") {
            ok = ReadInt(value, -100000, 100000, name == "x" ? state.x : state.y);
        } else if (name == "width") {
            ok = ReadInt(value, kMinWindow.width, kMaxWindow.width, state.width);
        } else if (name == "height") {
            ok = ReadInt(value, kMinWindow.height, kMaxWindow.height, state.height);
        } else if (name == "fullscreen") {
            const std::optional<bool> on = ReadSwitch(value);
            ok = on.has_value();
            state.fullscreen = on.value_or(false);
        }
        if (!ok) {
            warning = Printable(file) + " line " + std::to_string(number) + ": bad " + Printable(name) + " '" +
                      Printable(value) + "'";
            return std::nullopt;
        }
    }
    if (state.width == 0 || state.height == 0) {
        warning = Printable(file) + ": no window size";
        return std::nullopt;
    }
    return state;
}

std::optional<WindowState> LoadWindowState(const std::string& directory, std::string& warning) {
    const std::string path = directory + "/" + kStateFile;
    std::string text;
    bool missing = false;
    if (!ReadFile(path, text, missing)) {
        if (!missing) warning = Printable(path) + ": cannot be read (" + std::strerror(errno) + ")";
        return std::nullopt;
    }
    return ReadWindowStateText(text, path, warning);
}

bool SaveWindowState(const std::string& directory, const WindowState& state, std::string& error) {
    std::error_code made;
    std::filesystem::create_directories(directory, made);
    if (made) {
        error = directory + ": " + made.message();
        return false;
    }
    // No fsync: it can hold up the program's end for long on a busy disk, and a state file lost with the
    // machine's power only means a window that opens as new; the replacement still never leaves half a file.
    return ReplaceWholeFile(directory + "/" + kStateFile, WindowStateText(state), error);
}

}  // namespace settings
