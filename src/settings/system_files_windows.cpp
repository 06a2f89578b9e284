// The settings' files in the folders Windows keeps for a program's settings, replaced by MoveFileEx.
// windows.h first: the other headers of Windows build on it.
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <fstream>

#include "settings/files.h"
#include "settings/system_files.h"

namespace settings {
namespace {

// A known folder's path in the program's code page, which the C library's file functions take; empty when
// Windows has none for the user.
std::string KnownFolder(const KNOWNFOLDERID& id) {
    PWSTR wide = nullptr;
    std::string path;
    if (SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &wide) == S_OK) {
        const int bytes = WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr);
        if (bytes > 1) {
            path.resize(static_cast<std::size_t>(bytes));
            WideCharToMultiByte(CP_ACP, 0, wide, -1, path.data(), bytes, nullptr, nullptr);
            path.resize(static_cast<std::size_t>(bytes - 1));
        }
    }
    CoTaskMemFree(wide);
    return path;
}

std::string LastError() {
    char text[256];
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, GetLastError(),
                                   0, text, sizeof text, nullptr);
    std::string reason(text, n);
    while (!reason.empty() && (reason.back() == '\r' || reason.back() == '\n' || reason.back() == '.'))
        reason.pop_back();
    return reason;
}

}  // namespace

std::string PicturesFolder(std::string& why) {
    const std::string folder = KnownFolder(FOLDERID_Pictures);
    if (folder.empty()) why = "Windows names no Pictures folder";
    return folder;
}

// %APPDATA%\Viivaruutu: settings that the player writes travel with a roaming profile.
std::string ConfigFilePath() {
    const std::string base = KnownFolder(FOLDERID_RoamingAppData);
    return base.empty() ? "" : base + "\\Viivaruutu\\viivaruutu.conf";
}

// %LOCALAPPDATA%\Viivaruutu: the window's place belongs to this machine's screens.
std::string StateDirectory() {
    const std::string base = KnownFolder(FOLDERID_LocalAppData);
    return base.empty() ? "" : base + "\\Viivaruutu";
}

bool ReplaceWholeFile(const std::string& path, const std::string& text, std::string& error) {
    const std::string temp = path + "." + std::to_string(GetCurrentProcessId()) + ".new";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.close();
        if (!out) {
            error = path + ": cannot be written";
            (void)DeleteFileA(temp.c_str());
            return false;
        }
    }
    if (MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) == 0) {
        error = path + ": " + LastError();
        (void)DeleteFileA(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace settings
