// The web page's files as the server hands them out: only regular files inside the web folder, each read
// once into memory with its validators and, where it shrinks, its gzip copy.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace server {

// The file a request target names inside root ("/" is index.html), or nothing when the target is not a
// plain path, leaves the folder (by "..", an absolute part or a link), or names no regular file.
std::optional<std::filesystem::path> ResolveStatic(const std::filesystem::path& root, std::string_view target);

// The Content-Type of a file by its extension.
std::string_view ContentType(const std::filesystem::path& file);

// The Cache-Control of a file: the page's own files keep their names from version to version, so a browser
// asks again each time (and is mostly told 304); only the icons may be kept for a day.
std::string_view CacheControl(const std::filesystem::path& file);

// Whether an Accept-Encoding header takes gzip (by name or "*", with a quality above zero).
bool AcceptsGzip(std::string_view acceptEncoding);

// A time as an HTTP date (IMF-fixdate, GMT).
std::string HttpDate(std::time_t time);

// An HTTP date in any of the three forms HTTP allows; nothing when it is none of them.
std::optional<std::time_t> ParseHttpDate(std::string_view text);

// Whether an If-None-Match header names the entity tag (weakly compared, as a GET's condition is).
bool MatchesEntityTag(std::string_view ifNoneMatch, std::string_view tag);

// One file as it is served: its bytes, its gzip copy (empty when it would not shrink or is not text-like),
// its entity tags and its time of change.
struct WebFile {
    std::string bytes;
    std::string gzipped;
    std::string tag;      // of the bytes as they are
    std::string gzipTag;  // of the gzip copy
    std::time_t modified = 0;
    std::string lastModified;  // the same as an HTTP date
    std::uintmax_t size = 0;   // what the file was when it was read, to tell a changed one
    long long changedNs = 0;
};

// The files read so far, by path, read again once their size or time of change differs; any thread may ask.
class WebFiles {
  public:
    // The file at path (one ResolveStatic gave), or the error that kept it from being read.
    std::shared_ptr<const WebFile> Get(const std::filesystem::path& path, std::error_code& error);
    // Reads every regular file of the folder now, so that no player's thread waits for a file's gzip copy
    // to be made; how many were read.
    std::size_t ReadAll(const std::filesystem::path& root);

  private:
    std::mutex lock_;
    std::map<std::filesystem::path, std::shared_ptr<const WebFile>> files_;
};

}  // namespace server
