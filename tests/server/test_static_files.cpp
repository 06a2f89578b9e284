// The page's files: what a request target may reach, and what it may not.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "server/static_files.h"

namespace {

namespace fs = std::filesystem;

// Checks how request targets become files, and how content types, dates, entity tags and accepted
// encodings are read or written. The fixture builds a real folder tree for each path test, with a
// site folder and a folder beside it that must stay out of reach. The header tests need no files
// and call the functions directly.
class StaticFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's
        // folders.
        base_ = fs::temp_directory_path() / ("vv-static-" + std::to_string(getpid()));
        // A run that ended early may have left a folder under the same process id.
        fs::remove_all(base_);
        fs::create_directories(base_ / "site" / "sub");
        fs::create_directories(base_ / "outside");
        std::ofstream(base_ / "site" / "index.html") << "page";
        std::ofstream(base_ / "site" / "sub" / "index.html") << "sub page";
        std::ofstream(base_ / "site" / "page.js") << "script";
        std::ofstream(base_ / "outside" / "secret.txt") << "secret";
        // Both links have harmless names inside the site but lead outside it, so checking the
        // target's text alone would let them through.
        fs::create_symlink(base_ / "outside" / "secret.txt", base_ / "site" / "link.txt");
        fs::create_directory_symlink(base_ / "outside", base_ / "site" / "away");
    }
    void TearDown() override { fs::remove_all(base_); }
    fs::path Site() const { return base_ / "site"; }
    fs::path base_;
};

TEST_F(StaticFiles, ServesFilesInsideTheFolder) {
    // The query and the fragment are cut off before the lookup, and a target ending in a slash
    // means the index.html of that folder.
    const struct {
        const char* target;
        const char* file;
    } kCases[] = {
        {"/", "index.html"},         {"/?room=0123456789abcdef", "index.html"},
        {"/page.js", "page.js"},     {"/page.js#top", "page.js"},
        {"/sub/", "sub/index.html"},
    };
    for (const auto& c : kCases) {
        const auto file = server::ResolveStatic(Site(), c.target);
        ASSERT_TRUE(file) << c.target;
        // The expected path is made canonical too, since the temporary folder may itself be
        // reached through a link.
        EXPECT_EQ(*file, fs::canonical(Site() / c.file)) << c.target;
    }
}

TEST_F(StaticFiles, RefusesEveryWayOut) {
    // Some targets would name a file inside the site if tidied up, such as /./page.js and
    // /sub//index.html; they are refused rather than normalised. A folder without its final slash
    // is refused as well.
    for (const char* target : {"", "page.js", "/../outside/secret.txt", "/sub/../../outside/secret.txt", "/./page.js",
                               "//etc/passwd", "/%2e%2e/outside/secret.txt", "/link.txt", "/away/secret.txt", "/sub",
                               "/missing.html", "/page.js\\", "/sub//index.html", "/page.js%00.html"}) {
        EXPECT_FALSE(server::ResolveStatic(Site(), target)) << target;
    }
}

TEST(ContentTypes, NameThePagesFiles) {
    EXPECT_EQ(server::ContentType("a/index.html"), "text/html; charset=utf-8");
    EXPECT_EQ(server::ContentType("viivaruutu.wasm"), "application/wasm");
    EXPECT_EQ(server::ContentType("page.js"), "text/javascript; charset=utf-8");
    EXPECT_EQ(server::ContentType("manifest.webmanifest"), "application/manifest+json");
    EXPECT_EQ(server::ContentType("noextension"), "application/octet-stream");
}

// The three forms of date HTTP allows all read as the same moment; anything else reads as none.
TEST(HttpDates, ReadEveryFormHttpAllowsAndWriteTheFixedOne) {
    constexpr std::time_t kMoment = 784111777;  // Sun, 06 Nov 1994 08:49:37 GMT
    EXPECT_EQ(server::HttpDate(kMoment), "Sun, 06 Nov 1994 08:49:37 GMT");
    // The two-digit year 94 must read as 1994, the third form pads the day with a blank, and
    // blanks around a date are ignored.
    for (const char* text : {"Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT",
                             "Sun Nov  6 08:49:37 1994", " Sun, 06 Nov 1994 08:49:37 GMT "}) {
        EXPECT_EQ(server::ParseHttpDate(text), std::optional<std::time_t>(kMoment)) << text;
    }
    for (const char* text : {"", "yesterday", "Sun, 06 Nov 1994 08:49:37", "Sun, 06 Nov 1994 08:49:37 GMT junk",
                             "Sun, 32 Nov 1994 08:49:37 GMT"}) {
        EXPECT_FALSE(server::ParseHttpDate(text)) << text;
    }
}

TEST(HttpHeaders, EntityTagsMatchWeaklyAndInLists) {
    // The tag compared with is "abc" with its quotes, so a bare abc does not match, while the weak
    // prefix W/ is ignored. A list matches if one of its tags does, and a star matches by itself.
    const struct {
        const char* header;
        bool matches;
    } kCases[] = {
        {"\"abc\"", true}, {"W/\"abc\"", true}, {"\"x\", \"abc\"", true}, {" * ", true}, {"\"abcd\"", false},
        {"abc", false},    {"", false},         {"\"x\",,\"y\"", false},
    };
    for (const auto& c : kCases) EXPECT_EQ(server::MatchesEntityTag(c.header, "\"abc\""), c.matches) << c.header;
}

TEST(HttpHeaders, GzipIsTakenByNameOrStarWithAQualityAboveZero) {
    // An entry naming gzip outweighs the star: "gzip;q=0, *" refuses it although the star alone
    // would accept it.
    const struct {
        const char* header;
        bool takes;
    } kCases[] = {
        {"gzip", true}, {"GZip", true},      {"deflate, gzip;q=0.5", true}, {"x-gzip", true},
        {"*", true},    {"gzip;q=0", false}, {"gzip; q=0.000", false},      {"br", false},
        {"", false},    {"gzipped", false},  {"gzip;q=0, *", false},        {"*;q=0", false},
    };
    for (const auto& c : kCases) EXPECT_EQ(server::AcceptsGzip(c.header), c.takes) << c.header;
}

}  // namespace
