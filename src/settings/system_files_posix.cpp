// The settings' files where the XDG base directories put them, replaced by rename(2).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "settings/files.h"
#include "settings/system_files.h"

namespace settings {
namespace {

// A base directory from an XDG variable, which counts only when absolute, or from HOME and a fallback.
std::string XdgDirectory(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    // A relative value is ignored as if the variable were unset, and the search goes on to HOME.
    if (value != nullptr && value[0] == '/') return value;
    const char* home = std::getenv("HOME");
    // The empty string tells the callers that there is no such folder; they pass it on without
    // adding their own suffix.
    if (home == nullptr || home[0] == '\0') return "";
    return std::string(home) + "/" + fallback;
}

// XDG_PICTURES_DIR as ~/.config/user-dirs.dirs sets it for a desktop session: XDG_PICTURES_DIR="$HOME/...".
std::string PicturesFromUserDirs(const std::string& home) {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::string file =
        (config != nullptr && *config != '\0' ? std::string(config) : home + "/.config") + "/user-dirs.dirs";
    // If the file cannot be opened, the first getline fails and the function returns empty.
    std::ifstream in(file);
    std::string line;
    const std::string key = "XDG_PICTURES_DIR=\"";
    while (std::getline(in, line)) {
        // The length test matters because the key itself ends in a quote: a line holding just the
        // key would pass the other two tests, and the length in the substr below would wrap
        // around.
        if (line.rfind(key, 0) != 0 || line.size() < key.size() + 1 || line.back() != '"') continue;
        std::string value = line.substr(key.size(), line.size() - key.size() - 1);
        // $HOME is expanded only at the start: with home /home/a, "$HOME/Kuvat" becomes
        // /home/a/Kuvat.
        if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
        if (!value.empty() && value[0] == '/') return value;
    }
    return "";
}

}  // namespace

std::string PicturesFolder(std::string& why) {
    // The environment goes first, then user-dirs.dirs, then Pictures under HOME.
    const char* pictures = std::getenv("XDG_PICTURES_DIR");
    if (pictures != nullptr && pictures[0] == '/') return pictures;
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') {
        why = "HOME is not set";
        return "";
    }
    const std::string fromUserDirs = PicturesFromUserDirs(home);
    return fromUserDirs.empty() ? std::string(home) + "/Pictures" : fromUserDirs;
}

std::string ConfigFilePath() {
    const std::string base = XdgDirectory("XDG_CONFIG_HOME", ".config");
    return base.empty() ? "" : base + "/viivaruutu/viivaruutu.conf";
}

std::string StateDirectory() {
    const std::string base = XdgDirectory("XDG_STATE_HOME", ".local/state");
    return base.empty() ? "" : base + "/viivaruutu";
}

bool ReplaceWholeFile(const std::string& path, const std::string& text, std::string& error) {
    // The temporary file sits beside path because rename replaces a file atomically only within
    // one file system. mkstemp overwrites the X's in place, so temp then holds the real name.
    std::string temp = path + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // close stands before && ok so that it runs even after a failed write; it can also report a
    // write error that surfaced late.
    ok = close(fd) == 0 && ok;
    // rename is reached only when everything was written, so a failure leaves the old file
    // untouched.
    if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
        error = path + ": " + std::strerror(errno);
        (void)unlink(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace settings
