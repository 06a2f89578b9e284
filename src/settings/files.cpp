// The configuration file and the remembered window, both read with inih, the window written atomically.
#include "settings/files.h"

#include <fcntl.h>
#include <ini.h>
#include <unistd.h>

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

// inih keeps a line in a buffer of this many bytes; a longer line would be read as two.
constexpr std::size_t kMaxLine = INI_MAX_LINE - 2;

constexpr const char* kStateFile = "window";

// A base directory from an XDG variable, which counts only when absolute, or from HOME and a fallback.
std::string XdgDirectory(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] == '/') return value;
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') return "";
    return std::string(home) + "/" + fallback;
}

// Feeds inih the text line by line (its reader is fgets-like) and counts the lines it has read.
struct LineReader {
    std::string_view text;
    std::size_t at = 0;
    int line = 0;
};

char* ReadLine(char* buffer, int size, void* stream) {
    auto* r = static_cast<LineReader*>(stream);
    if (r->at >= r->text.size() || size < 2) return nullptr;
    const std::size_t end = r->text.find('\n', r->at);
    const std::size_t stop = end == std::string_view::npos ? r->text.size() : end + 1;
    const std::size_t n = std::min(stop - r->at, static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, r->text.data() + r->at, n);
    buffer[n] = '\0';
    r->at += n;
    ++r->line;
    return buffer;
}

// One name = value line, and where it is.
struct Line {
    std::string name, value;
    int number;
};

// What the handler collects: the lines, and the first line it refused with its reason.
struct Collected {
    LineReader* reader = nullptr;
    std::vector<Line> lines;
    int badLine = 0;
    std::string reason;
};

// A text's lines that inih cannot read as they are: a NUL byte, or a line longer than its buffer.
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
    LineReader reader;
    reader.text = text;
    Collected collected;
    collected.reader = &reader;
    const auto handler = [](void* user, const char* section, const char* name, const char* value) -> int {
        auto* c = static_cast<Collected*>(user);
        if (section[0] != '\0') {
            if (c->badLine == 0) {
                c->badLine = c->reader->line;
                c->reason = std::string("sections are not used here ([") + section + "])";
            }
            return 0;
        }
        // The handler runs as soon as its line is read (a line that starts with blanks continues the one above
        // and comes again under its name).
        c->lines.push_back({name, value, c->reader->line});
        return 1;
    };
    const int first = ini_parse_stream(ReadLine, &reader, handler, &collected);
    if (first == 0) return collected.lines;
    if (first > 0 && (collected.badLine == 0 || first < collected.badLine)) {
        collected.badLine = first;
        collected.reason = "not a setting (name = value)";
    }
    warning = Printable(file) + " line " + std::to_string(collected.badLine) + ": " + Printable(collected.reason);
    return std::nullopt;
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

std::string ConfigFilePath() {
    const std::string base = XdgDirectory("XDG_CONFIG_HOME", ".config");
    return base.empty() ? "" : base + "/viivaruutu/viivaruutu.conf";
}

std::string StateDirectory() {
    const std::string base = XdgDirectory("XDG_STATE_HOME", ".local/state");
    return base.empty() ? "" : base + "/viivaruutu";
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
    std::string temp = directory + "/" + kStateFile + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        error = directory + ": " + std::strerror(errno);
        return false;
    }
    const std::string text = WindowStateText(state);
    // No fsync: it can hold up the program's end for long on a busy disk, and a state file lost with the
    // machine's power only means a window that opens as new; the rename still never leaves half a file.
    bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ok = close(fd) == 0 && ok;
    const std::string path = directory + "/" + kStateFile;
    if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
        error = path + ": " + std::strerror(errno);
        (void)unlink(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace settings
