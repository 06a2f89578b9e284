// The web page's files as the server hands them out: only regular files inside the web folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace server {

// The file a request target names inside root ("/" is index.html), or nothing when the target is not a
// plain path, leaves the folder (by "..", an absolute part or a link), or names no regular file.
std::optional<std::filesystem::path> ResolveStatic(const std::filesystem::path& root, std::string_view target);

// The Content-Type of a file by its extension.
std::string_view ContentType(const std::filesystem::path& file);

}  // namespace server
