// Request targets to files: a whitelist of characters, no dot segments, and the resolved file checked
// against the resolved folder, so that neither ".." nor a link leads out of it.
#include "server/static_files.h"

#include <algorithm>
#include <system_error>

namespace server {
namespace {

bool PlainCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.' || c == '/';
}

}  // namespace

std::optional<std::filesystem::path> ResolveStatic(const std::filesystem::path& root, std::string_view target) {
    const std::size_t query = target.find_first_of("?#");
    if (query != std::string_view::npos) target = target.substr(0, query);
    if (target.empty() || target[0] != '/' || target.size() > 256) return std::nullopt;
    for (const char c : target) {
        if (!PlainCharacter(c)) return std::nullopt;
    }
    std::string relative(target.substr(1));
    if (relative.empty() || relative.back() == '/') relative += "index.html";
    for (std::size_t start = 0; start <= relative.size();) {
        std::size_t end = relative.find('/', start);
        if (end == std::string::npos) end = relative.size();
        const std::string_view part(relative.data() + start, end - start);
        if (part.empty() || part == "." || part == "..") return std::nullopt;
        start = end + 1;
    }
    std::error_code error;
    const std::filesystem::path base = std::filesystem::canonical(root, error);
    if (error) return std::nullopt;
    const std::filesystem::path file = std::filesystem::canonical(base / relative, error);
    if (error) return std::nullopt;
    const auto [rootEnd, fileAt] = std::mismatch(base.begin(), base.end(), file.begin(), file.end());
    if (rootEnd != base.end() || fileAt == file.end()) return std::nullopt;
    if (!std::filesystem::is_regular_file(file, error)) return std::nullopt;
    return file;
}

std::string_view ContentType(const std::filesystem::path& file) {
    static const struct {
        const char* extension;
        const char* type;
    } kTypes[] = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".wasm", "application/wasm"},
        {".png", "image/png"},
        {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"},
        {".json", "application/json"},
        {".txt", "text/plain; charset=utf-8"},
    };
    const std::string extension = file.extension().string();
    for (const auto& t : kTypes) {
        if (extension == t.extension) return t.type;
    }
    return "application/octet-stream";
}

}  // namespace server
