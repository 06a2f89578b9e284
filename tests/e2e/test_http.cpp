// The server's HTTP as browsers and operators meet it: raw requests over loopback, answers read byte by byte.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "support/loopback.h"
#include "support/processes.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::Process;

struct Answer {
    std::string status;                          // the status line, or what went wrong
    std::map<std::string, std::string> headers;  // by lower-case name
    std::string body;
    bool closed = false;  // the server closed the connection after the answer
    std::string Header(const std::string& name) const {
        const auto found = headers.find(name);
        return found == headers.end() ? "" : found->second;
    }
};

// One connection to the server, kept alive between requests, with a bound on every read.
class Connection {
  public:
    explicit Connection(std::uint16_t port) : fd_(testing_support::ConnectLoopback(port, 5)) {}
    ~Connection() {
        if (fd_ >= 0) close(fd_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Sends the bytes as they are and reads one answer; a body is read by its Content-Length, and only the
    // headers are read when the request was a HEAD or the status has no body.
    Answer Exchange(const std::string& request) {
        Answer answer;
        for (std::size_t sent = 0; sent < request.size();) {
            const ssize_t n = send(fd_, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;  // a server that refuses may close before all of it is sent
            sent += static_cast<std::size_t>(n);
        }
        std::string head;
        char byte;
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536 && read(fd_, &byte, 1) == 1) {
            head += byte;
        }
        if (head.find("\r\n\r\n") == std::string::npos) {
            answer.status = "no answer: " + head;
            return answer;
        }
        answer.status = head.substr(0, head.find("\r\n"));
        for (std::size_t at = head.find("\r\n") + 2; at + 2 < head.size();) {
            const std::size_t end = head.find("\r\n", at);
            const std::string line = head.substr(at, end - at);
            std::string name = line.substr(0, line.find(':'));
            for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            answer.headers[name] = line.substr(line.find(':') + 2);
            at = end + 2;
        }
        const bool bodiless = request.rfind("HEAD ", 0) == 0 || answer.status.find(" 304 ") != std::string::npos;
        const std::string length = answer.Header("content-length");
        if (!bodiless && !length.empty()) {
            answer.body.resize(std::stoul(length));
            std::size_t got = 0;
            while (got < answer.body.size()) {
                const ssize_t n = read(fd_, answer.body.data() + got, answer.body.size() - got);
                if (n <= 0) break;
                got += static_cast<std::size_t>(n);
            }
            if (got < answer.body.size()) answer.status = "body cut short: " + answer.status;
        }
        if (answer.Header("connection") == "close") {
            char rest[4096];
            ssize_t n;
            while ((n = read(fd_, rest, sizeof rest)) > 0) {
            }
            answer.closed = n == 0;
        }
        return answer;
    }

    // A GET of the path with the extra header lines given (each ending in CRLF).
    Answer Get(const std::string& path, const std::string& headers = "", const char* method = "GET") {
        return Exchange(std::string(method) + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n");
    }

  private:
    int fd_;
};

std::string Gunzip(const std::string& packed) {
    z_stream z{};
    if (inflateInit2(&z, 15 + 16) != Z_OK) return "not inflated";
    std::string out(1 << 20, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    z.avail_in = static_cast<uInt>(packed.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int result = inflate(&z, Z_FINISH);
    out.resize(z.total_out);
    inflateEnd(&z);
    return result == Z_STREAM_END ? out : "not inflated";
}

// The port of the address the server's log names after the prefix; 0 when it names none within 10 s.
std::uint16_t PortOf(const Process& server, const char* prefix) {
    const std::string at = server.WaitForLine(prefix, 10s);
    return at.empty() ? 0 : static_cast<std::uint16_t>(std::stoi(at.substr(at.rfind(':') + 1)));
}

class Http : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("vv-http-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "web");
        std::string page = "<!doctype html>\n";
        for (int i = 0; i < 200; ++i) page += "<p>line " + std::to_string(i) + " of the page</p>\n";
        Write("index.html", page);
        Write("page.js", "\"use strict\";\n" + std::string(3000, ' ') + "console.log(1);\n");
        Write("service-worker.js", "self.addEventListener(\"fetch\", () => {});\n" + std::string(500, '/') + "\n");
        Write("manifest.webmanifest", "{\"name\": \"Viivaruutu 2\"}\n");
        Write("icon.png", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(400, 'x'));
        server_ =
            std::make_unique<Process>(dir_, "server",
                                      std::vector<std::string>{SERVER_PATH, "--listen", "127.0.0.1:0", "--database",
                                                               "none", "--web", (dir_ / "web").string()});
        port_ = PortOf(*server_, "event=listening address=");
    }
    void TearDown() override {
        kill(server_->Pid(), SIGTERM);
        EXPECT_EQ(server_->Wait(5s), 0) << server_->Err();
        if (!HasFailure()) fs::remove_all(dir_);
    }
    void Write(const std::string& name, const std::string& text) { std::ofstream(dir_ / "web" / name) << text; }
    std::string Read(const std::string& name) { return testing_support::Slurp(dir_ / "web" / name); }

    fs::path dir_;
    std::unique_ptr<Process> server_;
    std::uint16_t port_ = 0;
};

// HEAD gives the headers GET would, its Content-Length among them, and no body: the next answer on the
// same connection starts right after them.
TEST_F(Http, HeadAnswersTheHeadersOfAGetWithoutTheBody) {
    Connection c(port_);
    for (const char* path : {"/", "/page.js", "/icon.png"}) {
        for (const char* encodings : {"", "Accept-Encoding: gzip\r\n"}) {
            const Answer get = c.Get(path, encodings);
            const Answer head = c.Get(path, encodings, "HEAD");
            ASSERT_EQ(head.status, "HTTP/1.1 200 OK") << path;
            EXPECT_EQ(head.Header("content-length"), std::to_string(get.body.size())) << path << " " << encodings;
            for (const char* name : {"content-type", "content-encoding", "etag", "last-modified", "cache-control"}) {
                EXPECT_EQ(head.Header(name), get.Header(name)) << path << " " << name;
            }
        }
    }
    EXPECT_EQ(c.Get("/page.js").body, Read("page.js")) << "the connection is still in step";
}

// A browser that holds a file asks whether it changed: by its tag, or failing a tag by its date.
TEST_F(Http, AFileTheBrowserHoldsIsAnswered304UntilItChanges) {
    Connection c(port_);
    const Answer first = c.Get("/page.js");
    ASSERT_EQ(first.status, "HTTP/1.1 200 OK");
    const std::string tag = first.Header("etag"), date = first.Header("last-modified");
    ASSERT_EQ(tag.front(), '"');
    ASSERT_NE(date.find(" GMT"), std::string::npos);
    const std::string packedTag = c.Get("/page.js", "Accept-Encoding: gzip\r\n").Header("etag");
    EXPECT_NE(packedTag, tag) << "the gzip copy is another representation";
    const struct {
        const char* what;
        std::string headers;
        bool unchanged;
    } cases[] = {
        {"its tag", "If-None-Match: " + tag + "\r\n", true},
        {"its tag, weak", "If-None-Match: W/" + tag + "\r\n", true},
        {"its tag among others", "If-None-Match: \"other\", " + tag + "\r\n", true},
        {"the gzip copy's tag", "If-None-Match: " + packedTag + "\r\n", true},
        {"any", "If-None-Match: *\r\n", true},
        {"another tag", "If-None-Match: \"other\"\r\n", false},
        {"its date", "If-Modified-Since: " + date + "\r\n", true},
        {"a later date", "If-Modified-Since: Fri, 01 Jan 2100 00:00:00 GMT\r\n", true},
        {"an earlier date", "If-Modified-Since: Sat, 01 Jan 2000 00:00:00 GMT\r\n", false},
        {"a date that is none", "If-Modified-Since: yesterday\r\n", false},
        {"another tag wins over its date", "If-None-Match: \"other\"\r\nIf-Modified-Since: " + date + "\r\n", false},
    };
    for (const auto& k : cases) {
        const Answer answer = c.Get("/page.js", k.headers);
        EXPECT_EQ(answer.status, k.unchanged ? "HTTP/1.1 304 Not Modified" : "HTTP/1.1 200 OK") << k.what;
        EXPECT_EQ(answer.Header("etag"), tag) << k.what;
    }
    Write("page.js", "\"use strict\";\nconsole.log(2);\n");
    const Answer changed = c.Get("/page.js", "If-None-Match: " + tag + "\r\n");
    EXPECT_EQ(changed.status, "HTTP/1.1 200 OK");
    EXPECT_EQ(changed.body, Read("page.js"));
    EXPECT_NE(changed.Header("etag"), tag);
}

// Each file's type, and how long a browser may keep it: the page, its script and the service worker keep
// their names from version to version, so a browser asks again each time; the icons may be kept a day.
TEST_F(Http, EachFileHasItsTypeAndItsCacheRules) {
    const struct {
        const char* path;
        const char* type;
        const char* cache;
    } cases[] = {
        {"/", "text/html; charset=utf-8", "no-cache"},
        {"/page.js", "text/javascript; charset=utf-8", "no-cache"},
        {"/service-worker.js", "text/javascript; charset=utf-8", "no-cache"},
        {"/manifest.webmanifest", "application/manifest+json", "no-cache"},
        {"/icon.png", "image/png", "public, max-age=86400"},
    };
    Connection c(port_);
    for (const auto& k : cases) {
        const Answer answer = c.Get(k.path);
        EXPECT_EQ(answer.status, "HTTP/1.1 200 OK") << k.path;
        EXPECT_EQ(answer.Header("content-type"), k.type) << k.path;
        EXPECT_EQ(answer.Header("cache-control"), k.cache) << k.path;
    }
}

// The text and the modules go gzipped to a client that takes it, and as they are to one that does not;
// a picture that would not shrink goes as it is.
TEST_F(Http, TextGoesGzippedToAClientThatTakesIt) {
    const struct {
        const char* path;
        const char* encodings;
        bool gzipped;
    } cases[] = {
        {"/", "Accept-Encoding: gzip, deflate, br\r\n", true},
        {"/page.js", "Accept-Encoding: br;q=1.0, gzip;q=0.8\r\n", true},
        {"/page.js", "Accept-Encoding: *\r\n", true},
        {"/page.js", "", false},
        {"/page.js", "Accept-Encoding: gzip;q=0\r\n", false},
        {"/page.js", "Accept-Encoding: br\r\n", false},
        {"/page.js", "Accept-Encoding: gzip;q=0, *\r\n", false},
        {"/icon.png", "Accept-Encoding: gzip\r\n", false},
    };
    Connection c(port_);
    for (const auto& k : cases) {
        const Answer answer = c.Get(k.path, k.encodings);
        ASSERT_EQ(answer.status, "HTTP/1.1 200 OK") << k.path << " " << k.encodings;
        const std::string file = Read(std::string(k.path) == "/" ? "index.html" : k.path + 1);
        if (k.gzipped) {
            EXPECT_EQ(answer.Header("content-encoding"), "gzip") << k.path << " " << k.encodings;
            EXPECT_LT(answer.body.size(), file.size());
            EXPECT_EQ(Gunzip(answer.body), file) << k.path;
        } else {
            EXPECT_EQ(answer.Header("content-encoding"), "") << k.path << " " << k.encodings;
            EXPECT_EQ(answer.body, file) << k.path;
        }
        if (std::string(k.path) != "/icon.png") {
            EXPECT_EQ(answer.Header("vary"), "Accept-Encoding") << k.path;
        }
    }
}

// A request the server will not read through is told why in a status line, and then the connection closes.
TEST_F(Http, ARequestTooLargeOrWithABodyIsAnsweredWithItsStatus) {
    const struct {
        const char* what;
        std::string request;
        const char* status;
    } cases[] = {
        {"headers over 8 KiB", "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Filler: " + std::string(10000, 'a') + "\r\n\r\n",
         "HTTP/1.1 431 Request Header Fields Too Large"},
        {"a target over 8 KiB", "GET /" + std::string(10000, 'a') + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
         "HTTP/1.1 414 URI Too Long"},
        {"a target over 2 KiB", "GET /" + std::string(3000, 'a') + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
         "HTTP/1.1 414 URI Too Long"},
        {"a GET with a body", "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 5\r\n\r\nhello",
         "HTTP/1.1 413 Payload Too Large"},
        {"a POST with a large body",
         "POST /ws HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100000\r\n\r\n" + std::string(100000, 'b'),
         "HTTP/1.1 413 Payload Too Large"},
        {"a chunked body",
         "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
         "HTTP/1.1 413 Payload Too Large"},
    };
    for (const auto& k : cases) {
        Connection c(port_);
        const Answer answer = c.Exchange(k.request);
        EXPECT_EQ(answer.status, k.status) << k.what;
        EXPECT_TRUE(answer.closed) << k.what;
    }
    // None of them is in the way of the next client.
    EXPECT_EQ(Connection(port_).Get("/").status, "HTTP/1.1 200 OK");
}

// Monitoring answers clients on this machine, unless a proxy passed them on; once it has an address of its
// own, there alone, and that address serves nothing else.
TEST_F(Http, MetricsAndHealthAnswerOnTheirAddressOrToThisMachine) {
    Process named(dir_, "named",
                  {SERVER_PATH, "--listen", "127.0.0.1:0", "--database", "none", "--metrics-listen", "127.0.0.1:0"});
    const std::uint16_t namedMain = PortOf(named, "event=listening address="),
                        namedMetrics = PortOf(named, "event=metrics_listening address=");
    ASSERT_NE(namedMetrics, 0) << named.Err();
    const struct {
        std::uint16_t port;
        const char* line;
        const char* headers;
        const char* status;
    } cases[] = {
        {port_, "GET /healthz", "", "HTTP/1.1 200 OK"},
        {port_, "GET /metrics", "", "HTTP/1.1 200 OK"},
        {port_, "HEAD /metrics", "", "HTTP/1.1 200 OK"},
        {port_, "POST /metrics", "", "HTTP/1.1 405 Method Not Allowed"},
        {port_, "GET /metrics", "X-Forwarded-For: 203.0.113.5\r\n", "HTTP/1.1 404 Not Found"},
        {port_, "GET /healthz", "Forwarded: for=203.0.113.5\r\n", "HTTP/1.1 404 Not Found"},
        {port_, "GET /metrics", "X-Real-IP: 203.0.113.5\r\n", "HTTP/1.1 404 Not Found"},
        {namedMetrics, "GET /metrics", "X-Forwarded-For: 203.0.113.5\r\n", "HTTP/1.1 200 OK"},
        {namedMetrics, "GET /healthz", "", "HTTP/1.1 200 OK"},
        {namedMetrics, "GET /", "", "HTTP/1.1 404 Not Found"},
        {namedMetrics, "GET /ws", "", "HTTP/1.1 404 Not Found"},
        {namedMain, "GET /metrics", "", "HTTP/1.1 404 Not Found"},
        {namedMain, "GET /healthz", "", "HTTP/1.1 404 Not Found"},
    };
    for (const auto& k : cases) {
        Connection c(k.port);
        EXPECT_EQ(c.Exchange(std::string(k.line) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + k.headers + "\r\n").status,
                  k.status)
            << k.line << " " << k.headers << (k.port == namedMetrics ? " on the metrics address" : "");
    }
    Connection c(namedMetrics);
    EXPECT_EQ(c.Get("/healthz").body, "ok\n");
    const Answer metrics = c.Get("/metrics");
    EXPECT_EQ(metrics.Header("content-type"), "text/plain; version=0.0.4; charset=utf-8");
    for (const char* line :
         {"# TYPE viivaruutu_matches gauge\nviivaruutu_matches 0\n", "# TYPE viivaruutu_keys_total counter\n",
          "viivaruutu_key_to_picture_seconds_count 0\n", "viivaruutu_key_to_picture_seconds_bucket{le=\"+Inf\"} 0\n"}) {
        EXPECT_NE(metrics.body.find(line), std::string::npos) << line << " in\n" << metrics.body;
    }
    kill(named.Pid(), SIGTERM);
    EXPECT_EQ(named.Wait(5s), 0) << named.Err();
}

}  // namespace
