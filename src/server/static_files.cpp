// Request targets to files: a whitelist of characters, no dot segments, and the resolved file checked
// against the resolved folder, so that neither ".." nor a link leads out of it.
#include "server/static_files.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace server {
namespace {

// The files whose gzip copy is worth having: text, and the modules, whose code packs well.
bool Compressible(const std::filesystem::path& file) {
    // The extension runs from the last dot and is compared exactly, so app.min.js counts as ".js"
    // while PAGE.HTML does not match.
    const std::string extension = file.extension().string();
    for (const char* e : {".html", ".js", ".mjs", ".css", ".wasm", ".svg", ".json", ".webmanifest", ".txt"}) {
        if (extension == e) return true;
    }
    return false;
}

// Returns a view into the same bytes, so the result lives only as long as the text passed in.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Calls each(item) for every comma-separated item of a header, trimmed, until it returns true.
template <typename Each>
bool AnyItem(std::string_view list, Each each) {
    for (std::size_t start = 0; start <= list.size();) {
        // The min turns "no comma left" into the end of the list. For "gzip, br" the items end at
        // 4 and 8, and start then becomes 9, past the size of 8, which ends the loop. An empty
        // list makes one pass whose empty item is skipped.
        const std::size_t comma = std::min(list.find(',', start), list.size());
        const std::string_view item = Trim(list.substr(start, comma - start));
        if (!item.empty() && each(item)) return true;
        start = comma + 1;
    }
    return false;
}

// The 64-bit FNV-1a hash of the bytes, as the entity tag's text.
std::string Fingerprint(std::string_view bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    // The cast keeps bytes above 0x7F from being sign-extended where char is signed, which would
    // flip the upper bits of the hash. The multiplication wraps modulo 2^64, as unsigned
    // arithmetic does.
    for (const char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// The bytes as a gzip stream; empty when zlib fails.
std::string Gzip(std::string_view bytes) {
    z_stream z{};
    // Adding 16 to the window bits of 15 makes zlib write a gzip header and trailer instead of its
    // own.
    if (deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    // With room for the worst case, one deflate call with Z_FINISH can take the whole input; the
    // string is cut to the bytes really written afterwards.
    std::string out(deflateBound(&z, static_cast<uLong>(bytes.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return result == Z_STREAM_END ? out : std::string();
}

// The percent sign is not among these, so an encoded target such as "/%2e%2e/x" is refused rather
// than decoded.
bool PlainCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.' || c == '/';
}

}  // namespace

std::optional<std::filesystem::path> ResolveStatic(const std::filesystem::path& root, std::string_view target) {
    const std::size_t query = target.find_first_of("?#");
    if (query != std::string_view::npos) target = target.substr(0, query);
    // The length is checked after the query is cut off, so a long query does not count towards the
    // 256 characters.
    if (target.empty() || target[0] != '/' || target.size() > 256) return std::nullopt;
    for (const char c : target) {
        if (!PlainCharacter(c)) return std::nullopt;
    }
    std::string relative(target.substr(1));
    // "/" becomes "index.html" and "/docs/" becomes "docs/index.html". "/docs" without the slash
    // stays a folder's name and fails the regular file check below.
    if (relative.empty() || relative.back() == '/') relative += "index.html";
    for (std::size_t start = 0; start <= relative.size();) {
        std::size_t end = relative.find('/', start);
        if (end == std::string::npos) end = relative.size();
        const std::string_view part(relative.data() + start, end - start);
        // An empty part must be refused too: "//etc" leaves "/etc" here, and joining an absolute
        // path to base would replace base altogether.
        if (part.empty() || part == "." || part == "..") return std::nullopt;
        start = end + 1;
    }
    std::error_code error;
    const std::filesystem::path base = std::filesystem::canonical(root, error);
    if (error) return std::nullopt;
    // Resolves the links on the way and fails when the file does not exist, so the comparison
    // below sees the real location.
    const std::filesystem::path file = std::filesystem::canonical(base / relative, error);
    if (error) return std::nullopt;
    // Compares whole path components, not characters: with base /srv/web, the file /srv/web-old/a
    // differs at the second name. The file must also have something left after base, so the folder
    // itself is refused.
    const auto [rootEnd, fileAt] = std::mismatch(base.begin(), base.end(), file.begin(), file.end());
    if (rootEnd != base.end() || fileAt == file.end()) return std::nullopt;
    if (!std::filesystem::is_regular_file(file, error)) return std::nullopt;
    return file;
}

std::string_view ContentType(const std::filesystem::path& file) {
    // The table is static and its texts are literals, so the returned view stays valid after the
    // call.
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
        {".webmanifest", "application/manifest+json"},
        {".txt", "text/plain; charset=utf-8"},
    };
    const std::string extension = file.extension().string();
    for (const auto& t : kTypes) {
        if (extension == t.extension) return t.type;
    }
    return "application/octet-stream";
}

std::string_view CacheControl(const std::filesystem::path& file) {
    const std::string extension = file.extension().string();
    if (extension == ".png" || extension == ".ico" || extension == ".svg") return "public, max-age=86400";
    return "no-cache";
}

bool AcceptsGzip(std::string_view acceptEncoding) {
    // Kept apart so that an entry naming gzip beats "*" wherever either stands: "gzip;q=0, *"
    // gives named = false and any = true, and the answer is no.
    std::optional<bool> named, any;
    AnyItem(acceptEncoding, [&](std::string_view item) {
        const std::size_t semicolon = item.find(';');
        const std::string_view name = Trim(item.substr(0, semicolon));
        bool wanted = true;
        if (semicolon != std::string_view::npos) {
            std::string_view parameter = Trim(item.substr(semicolon + 1));
            if (parameter.size() > 2 && (parameter[0] == 'q' || parameter[0] == 'Q') && parameter[1] == '=') {
                // strtod needs a NUL-terminated text, hence the copy. A value that is no number
                // reads as 0 and so counts as a refusal.
                wanted = std::strtod(std::string(parameter.substr(2)).c_str(), nullptr) > 0;
            }
        }
        const auto is = [name](const char* what) {
            return name.size() == std::strlen(what) && strncasecmp(name.data(), what, name.size()) == 0;
        };
        if (is("gzip") || is("x-gzip")) named = wanted;
        if (name == "*") any = wanted;
        // Returning false keeps AnyItem going to the end of the list, so of repeated entries the
        // last one decides.
        return false;
    });
    return named.value_or(any.value_or(false));
}

// Uses its own English names, so the process's locale cannot change them, and gmtime_r's
// caller-owned result, so threads do not share a buffer. Time 0 gives "Thu, 01 Jan 1970 00:00:00
// GMT".
std::string HttpDate(std::time_t time) {
    std::tm parts{};
    gmtime_r(&time, &parts);
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char text[40];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[parts.tm_wday], parts.tm_mday,
                  kMonths[parts.tm_mon], parts.tm_year + 1900, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return text;
}

std::optional<std::time_t> ParseHttpDate(std::string_view text) {
    const std::string whole(Trim(text));
    for (const char* format : {"%a, %d %b %Y %H:%M:%S GMT", "%A, %d-%b-%y %H:%M:%S GMT", "%a %b %e %H:%M:%S %Y"}) {
        // Starts empty for each format, since a failed attempt may have filled some of the fields.
        std::tm parts{};
        const char* end = strptime(whole.c_str(), format, &parts);
        // The whole text must be used up, so trailing characters make a form fail. timegm takes
        // the fields as UTC, whatever the machine's time zone.
        if (end != nullptr && *end == '\0') return timegm(&parts);
    }
    return std::nullopt;
}

bool MatchesEntityTag(std::string_view ifNoneMatch, std::string_view tag) {
    if (Trim(ifNoneMatch) == "*") return true;
    return AnyItem(ifNoneMatch, [tag](std::string_view item) {
        // The prefix of a weak tag is dropped, so W/"ab" matches "ab". The quotes are part of both
        // sides, as Get stores its tags with them.
        if (item.substr(0, 2) == "W/") item.remove_prefix(2);
        return item == tag;
    });
}

// Stats the file on each call and returns the kept copy while size and time agree; otherwise reads
// it anew and replaces the entry. A caller's shared pointer keeps an older copy alive after that.
std::shared_ptr<const WebFile> WebFiles::Get(const std::filesystem::path& path, std::error_code& error) {
    error.clear();
    struct stat now {};
    if (::stat(path.c_str(), &now) != 0) {
        error = std::error_code(errno, std::generic_category());
        return nullptr;
    }
    const long long changedNs = static_cast<long long>(now.st_mtim.tv_sec) * 1000000000LL + now.st_mtim.tv_nsec;
    {
        // Held only for the lookup, so reading and compressing one file does not block requests
        // for others. Two threads may therefore read the same file at once; the later one's copy
        // stays in the map.
        std::lock_guard<std::mutex> hold(lock_);
        const auto found = files_.find(path);
        if (found != files_.end() && found->second->size == static_cast<std::uintmax_t>(now.st_size) &&
            found->second->changedNs == changedNs) {
            return found->second;
        }
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::error_code(errno, std::generic_category());
        return nullptr;
    }
    auto file = std::make_shared<WebFile>();
    struct stat opened {};
    // The path may have been given another file since the stat, so size and time are taken from
    // the file actually opened.
    if (::fstat(fd, &opened) != 0) opened = now;
    file->bytes.resize(static_cast<std::size_t>(opened.st_size));
    std::size_t got = 0;
    // A read may return fewer bytes than asked for, so it goes on until the buffer is full, the
    // file ends early or an error comes; an interrupted call is repeated.
    while (got < file->bytes.size()) {
        const ssize_t n = ::read(fd, file->bytes.data() + got, file->bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    file->bytes.resize(got);
    // This is the size expected, not the count read, so that the comparison with got below can
    // tell a short read.
    file->size = static_cast<std::uintmax_t>(opened.st_size);
    file->changedNs = static_cast<long long>(opened.st_mtim.tv_sec) * 1000000000LL + opened.st_mtim.tv_nsec;
    file->modified = opened.st_mtim.tv_sec;
    file->lastModified = HttpDate(file->modified);
    const std::string fingerprint = Fingerprint(file->bytes);
    file->tag = "\"" + fingerprint + "\"";
    if (Compressible(path)) {
        std::string gzipped = Gzip(file->bytes);
        // An empty result means that zlib failed. The copy gets its own tag, as its bytes differ
        // from the plain ones though both come from the same content.
        if (!gzipped.empty() && gzipped.size() < file->bytes.size()) {
            file->gzipped = std::move(gzipped);
            file->gzipTag = "\"" + fingerprint + "-gz\"";
        }
    }
    if (got != file->size) return file;  // changing as it was read: read again next time
    std::lock_guard<std::mutex> hold(lock_);
    files_[path] = file;
    return file;
}

std::size_t WebFiles::ReadAll(const std::filesystem::path& root) {
    std::error_code error;
    // Get keeps files under the path it is handed, so the walk starts at the resolved folder, as
    // ResolveStatic does; otherwise the entries made here would not be found later.
    const std::filesystem::path base = std::filesystem::canonical(root, error);
    if (error) return 0;
    std::size_t read = 0;
    // Stops at the end, at an error of the walk, or after 1000 files read; files left out are read
    // when first asked for.
    for (auto entry = std::filesystem::recursive_directory_iterator(base, error);
         !error && entry != std::filesystem::recursive_directory_iterator() && read < 1000; entry.increment(error)) {
        // is_regular_file follows links, so links need their own test. ResolveStatic gives a
        // link's target, and an entry under the link's own name would not be used.
        if (!entry->is_regular_file(error) || entry->is_symlink(error)) continue;
        std::error_code failed;
        // A file that cannot be read is only left uncounted, and the walk goes on.
        if (Get(entry->path(), failed)) ++read;
    }
    return read;
}

}  // namespace server
