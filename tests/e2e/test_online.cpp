// Online matches end to end: the server on a loopback port, and headless players on both seats.
#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <utility>  // before Asio, whose coroutine header needs std::exchange

#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "formats/png_file.h"
#include "support/processes.h"
#include "support/scripts.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::Process;

// With the clock at noon the game lets player 2 move first.
constexpr const char* kNoon = "12:00:00.00";

struct Shot {
    std::vector<std::uint8_t> rgb;
    int width = 0, height = 0;
};

Shot LastShot(const fs::path& dir) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    Shot shot;
    if (!files.empty()) formats::ReadPng(files.back().c_str(), shot.rgb, shot.width, shot.height);
    return shot;
}

std::uint32_t Pixel(const Shot& s, int x, int y) {
    const std::size_t i = (static_cast<std::size_t>(y) * 320 + static_cast<std::size_t>(x)) * 3;
    return static_cast<std::uint32_t>(s.rgb[i]) << 16 | static_cast<std::uint32_t>(s.rgb[i + 1]) << 8 | s.rgb[i + 2];
}

// The results screen's stripes turn through their colours every frame, so two shots of it agree where
// they are not stripes; the stripe colours are read off the right edge, which no text reaches.
::testing::AssertionResult SameResultsScreen(const Shot& a, const Shot& b) {
    if (a.width != 320 || b.width != 320 || a.height != 200 || b.height != 200) {
        return ::testing::AssertionFailure() << "not a 320 x 200 shot";
    }
    std::set<std::uint32_t> stripes;
    for (int y = 1; y < 200; ++y) {
        stripes.insert(Pixel(a, 319, y));
        stripes.insert(Pixel(b, 319, y));
    }
    int text = 0;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const std::uint32_t p = Pixel(a, x, y), q = Pixel(b, x, y);
            const bool stripeA = stripes.count(p) != 0, stripeB = stripes.count(q) != 0;
            if (stripeA && stripeB) continue;
            if (p != q) return ::testing::AssertionFailure() << "pixel " << x << "," << y << " differs";
            ++text;
        }
    }
    if (text < 1000) return ::testing::AssertionFailure() << "hardly anything but stripes: " << text;
    return ::testing::AssertionSuccess();
}

// One key script's turns, split at each Enter that places a mark: the first mover's and the other's.
void SplitTurns(const std::string& script, std::string& first, std::string& second) {
    std::istringstream in(script);
    bool firstToMove = true;
    for (std::string token; in >> token;) {
        (firstToMove ? first : second) += token + " ";
        if (token == "Enter") firstToMove = !firstToMove;
    }
}

// The processes whose parent is pid, with their state letter (Z for a zombie).
std::vector<std::pair<int, char>> Children(int pid) {
    std::vector<std::pair<int, char>> found;
    DIR* proc = opendir("/proc");
    while (dirent* entry = proc ? readdir(proc) : nullptr) {
        const int child = std::atoi(entry->d_name);
        if (child <= 0) continue;
        const std::string text = testing_support::Slurp("/proc/" + std::to_string(child) + "/stat");
        const std::size_t close = text.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(text.substr(close + 2));
        char state = 0;
        int parent = 0;
        fields >> state >> parent;
        if (parent == pid) found.push_back({child, state});
    }
    if (proc) closedir(proc);
    return found;
}

// With VIIVARUUTU_FIGURES set, a line "figure NAME MILLISECONDS ok|failed" for the fault runs' table.
void Figure(const char* name, std::chrono::steady_clock::duration took, bool ok) {
    if (std::getenv("VIIVARUUTU_FIGURES") == nullptr) return;
    std::printf("figure %s %.1f %s\n", name, std::chrono::duration<double, std::milli>(took).count(),
                ok ? "ok" : "failed");
    std::fflush(stdout);
}

// A TCP connection to the port on 127.0.0.1; -1 when it cannot be made.
int ConnectLoopback(std::uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    if (fd >= 0) close(fd);
    return -1;
}

// A HELLO of the protocol version given, without a seat token.
std::vector<std::uint8_t> Hello(std::uint8_t version) {
    std::vector<std::uint8_t> hello(18, 0);
    hello[0] = 1;
    hello[1] = version;
    return hello;
}

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class Online : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("vv-online-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        server_ = std::make_unique<Process>(
            dir_, "server", std::vector<std::string>{SERVER_PATH, "--listen", "127.0.0.1:0", "--time", kNoon});
        ASSERT_TRUE(server_->Started());
        const std::string at = server_->WaitForLine("listening on ", 10s);
        ASSERT_FALSE(at.empty()) << server_->Err();
        url_ = "ws://" + at + "/";
    }

    void TearDown() override {
        if (!stopAsked_) Stop();
        const int code = server_->Wait(5s);
        const auto took = std::chrono::steady_clock::now() - *stopAsked_;
        EXPECT_EQ(code, 0) << server_->Err();
        EXPECT_LT(took, 1s) << "SIGTERM to exit";
        Figure("sigterm-exit", took, code == 0 && took < 1s);
        if (!HasFailure()) fs::remove_all(dir_);
    }

    std::unique_ptr<Process> Player(const std::string& name, const std::string& url, const std::string& keys) {
        fs::create_directories(dir_ / name);
        return std::make_unique<Process>(
            dir_, name,
            std::vector<std::string>{RUNNER_PATH, "--online", url, "--keys", keys, "--shots", (dir_ / name).string()});
    }

    // Player 1 makes the match; player 2 joins by the link player 1 was given.
    void Play(const std::string& keys1, const std::string& keys2) {
        p1_ = Player("p1", url_, keys1);
        const std::string link = p1_->WaitForLine("room: ", 10s);
        ASSERT_FALSE(link.empty()) << p1_->Err();
        p2_ = Player("p2", link, keys2);
        EXPECT_EQ(p1_->Wait(60s), 0) << p1_->Err();
        EXPECT_EQ(p2_->Wait(60s), 0) << p2_->Err();
    }

    // The same keys at one keyboard, by the runner alone.
    std::unique_ptr<Process> Offline(const std::string& keys) {
        fs::create_directories(dir_ / "offline");
        auto p = std::make_unique<Process>(dir_, "offline",
                                           std::vector<std::string>{RUNNER_PATH, "--keys", keys, "--time", kNoon,
                                                                    "--shots", (dir_ / "offline").string()});
        p->Wait(30s);
        return p;
    }

    // Waits until the server's log holds the text count times.
    bool LogShows(const std::string& what, int count = 1) {
        const auto deadline = std::chrono::steady_clock::now() + 15s;
        while (Count(server_->Err(), what) < count) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }

    // A match whose two players only wait: returns the joiner's link.
    std::string IdleMatch(std::unique_ptr<Process>& maker, std::unique_ptr<Process>& joiner, const std::string& name,
                          int joined) {
        maker = Player(name + "a", url_, ". wait:60000");
        const std::string link = maker->WaitForLine("room: ", 10s);
        joiner = Player(name + "b", link, "wait:60000");
        EXPECT_TRUE(LogShows("seat 2 joined", joined)) << server_->Err();
        return link;
    }

    // SIGTERM to the server, once.
    void Stop() {
        stopAsked_ = std::chrono::steady_clock::now();
        kill(server_->Pid(), SIGTERM);
    }

    std::string Port() const { return url_.substr(url_.rfind(':') + 1, url_.size() - url_.rfind(':') - 2); }

    fs::path dir_;
    std::string url_;
    std::unique_ptr<Process> server_, p1_, p2_;
    std::optional<std::chrono::steady_clock::time_point> stopAsked_;
};

// Each player types only their own turns; the game ends where the same keys at one keyboard end it.
TEST_F(Online, TwoPlayersPlayToTheResultsAtOneKeyboardsOutcome) {
    std::string mover, other;
    SplitTurns(testing_support::FirstMoverWins(), mover, other);
    // Player 2 moves first at noon, completes the line and answers "Paina ENTER"; its script ends when the
    // question waits for it. It starts once player 1's key has left the title, which takes either's key.
    // Player 1 looks at the results a while later.
    Play(". " + other + "wait:8000", "wait:1500 " + mover + "Enter");
    const auto offline = Offline(". " + testing_support::FirstMoverWins() + " Enter");
    const Shot one = LastShot(dir_ / "p1"), two = LastShot(dir_ / "p2"), alone = LastShot(dir_ / "offline");
    EXPECT_TRUE(SameResultsScreen(one, two));
    EXPECT_TRUE(SameResultsScreen(one, alone));
    const std::string log = server_->Err();
    EXPECT_NE(log.find("seat 2 joined"), std::string::npos) << log;
    EXPECT_NE(log.find("both players left"), std::string::npos) << log;
}

// Clicks play online as the mouse does at one keyboard: the title's click starts the match, a click on a cell
// places the mark there on the player's own turn, and one made while the other is to move places nothing.
TEST_F(Online, ClicksPlaceTheMarksTheyPlaceAtOneKeyboard) {
    // Player 2 moves first at noon: player 1's click on cell (25, 1) comes while the board waits for player 2,
    // whose click on cell (20, 3) comes seconds later; player 1's on cell (5, 14) waits for its turn.
    Play("click:5,100 wait:800 click:255,25 click:55,155 wait:1500", "wait:4500 click:205,45 wait:3000");
    const auto offline = Offline(". click:205,45 click:55,155");
    const Shot one = LastShot(dir_ / "p1"), alone = LastShot(dir_ / "offline");
    ASSERT_EQ(one.width, 320);
    ASSERT_EQ(alone.width, 320);
    int differ = 0;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) differ += Pixel(one, x, y) != Pixel(alone, x, y);
    }
    EXPECT_EQ(differ, 0) << "pixels of the board that differ from the one-keyboard run's";
    EXPECT_NE(Pixel(alone, 204, 42), Pixel(alone, 255, 25)) << "no nought on cell (20, 3)";
}

// The farewell reaches both players as the same text and colours the game writes at one keyboard.
TEST_F(Online, TheFarewellReachesBothPlayersAsText) {
    // Esc counts from either player, though the board waits for player 2: player 1 types it on time.
    const std::string keys = ". wait:1500 Esc e";
    Play(keys, "wait:60000");
    const auto offline = Offline(keys);
    EXPECT_NE(offline->Out().find("Suosi Suomalaista!"), std::string::npos);
    EXPECT_EQ(p1_->Out(), offline->Out());
    EXPECT_EQ(p2_->Out(), offline->Out());
    EXPECT_NE(server_->Err().find("game over (exit 0)"), std::string::npos) << server_->Err();
}

// A match process that dies takes its two players with it, tells them, leaves no zombie, and the other
// matches play on; SIGTERM then tells the remaining players and ends the server with 0 within a second.
TEST_F(Online, AMatchProcessKilledEndsOnlyItsOwnMatch) {
    std::unique_ptr<Process> a1, a2, b1, b2;
    IdleMatch(a1, a2, "a", 1);
    IdleMatch(b1, b2, "b", 2);
    auto matches = Children(server_->Pid());
    ASSERT_EQ(matches.size(), 2u);
    std::sort(matches.begin(), matches.end());  // the first made has the lower process number
    const auto killed = std::chrono::steady_clock::now();
    kill(matches[0].first, SIGKILL);
    EXPECT_EQ(a1->Wait(10s), 1);
    EXPECT_EQ(a2->Wait(10s), 1);
    EXPECT_NE(a1->Err().find("the match process stopped"), std::string::npos) << a1->Err();
    Figure("match-killed-told", std::chrono::steady_clock::now() - killed, !HasFailure());
    ASSERT_TRUE(LogShows("ended: the match process stopped"));
    std::this_thread::sleep_for(200ms);
    const auto left = Children(server_->Pid());
    ASSERT_EQ(left.size(), 1u) << "the killed match is reaped";
    EXPECT_NE(left[0].second, 'Z');
    EXPECT_EQ(b1->Wait(0ms), Process::kRunning);
    EXPECT_EQ(b2->Wait(0ms), Process::kRunning);
    Stop();
    const bool told = b1->Wait(5s) == 1 && b2->Wait(5s) == 1;
    EXPECT_TRUE(told);
    EXPECT_NE(b1->Err().find("server is shutting down"), std::string::npos) << b1->Err();
    Figure("sigterm-told", std::chrono::steady_clock::now() - *stopAsked_, told);
}

// A player whose connection is lost is away, and with the same link takes the same seat again.
TEST_F(Online, APlayerWhoDropsOutComesBackToTheSameSeat) {
    std::unique_ptr<Process> maker, joiner;
    const std::string link = IdleMatch(maker, joiner, "m", 1);
    const auto killed = std::chrono::steady_clock::now();
    kill(joiner->Pid(), SIGKILL);
    ASSERT_TRUE(LogShows("seat 2 away")) << server_->Err();
    Figure("client-killed-away", std::chrono::steady_clock::now() - killed, true);
    const auto started = std::chrono::steady_clock::now();
    auto back = Player("back", link, "wait:3000");
    ASSERT_TRUE(LogShows("seat 2 back")) << server_->Err();
    Figure("client-back", std::chrono::steady_clock::now() - started, true);
    // With both seats taken, a third comer is turned away with the reason.
    auto third = Player("third", link, "wait:300");
    EXPECT_EQ(third->Wait(15s), 1);
    EXPECT_NE(third->Err().find("room is full"), std::string::npos) << third->Err();
    EXPECT_EQ(back->Wait(15s), 0) << back->Err();
    EXPECT_EQ(maker->Wait(0ms), Process::kRunning);
}

// Hostile and broken clients are closed with a reason; a match already playing goes on untouched.
TEST_F(Online, HostileConnectionsAreClosedAndTheMatchGoesOn) {
    namespace beast = boost::beast;
    namespace websocket = beast::websocket;
    std::unique_ptr<Process> maker, joiner;
    IdleMatch(maker, joiner, "m", 1);
    const auto port = static_cast<std::uint16_t>(std::stoi(Port()));

    boost::asio::io_context io;
    const auto endpoint = boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port);
    // Opens a WebSocket to path, optionally with an Origin, and sends one message; returns the close reason.
    const auto closeReason = [&](const std::string& path, const std::string& origin, bool binary,
                                 const std::vector<std::uint8_t>& message) -> std::string {
        websocket::stream<beast::tcp_stream> ws(io);
        beast::get_lowest_layer(ws).expires_after(10s);
        beast::get_lowest_layer(ws).connect(endpoint);
        ws.set_option(websocket::stream_base::decorator([origin](websocket::request_type& request) {
            if (!origin.empty()) request.set(beast::http::field::origin, origin);
        }));
        beast::error_code ec;
        ws.handshake("127.0.0.1:" + std::to_string(port), path, ec);
        if (ec) return "refused: " + ec.message();
        ws.binary(binary);
        if (!message.empty()) ws.write(boost::asio::buffer(message), ec);
        beast::flat_buffer buffer;
        while (!ec) ws.read(buffer, ec);
        return std::string(ws.reason().reason.c_str());
    };
    const std::vector<std::uint8_t> goodHello = Hello(1), helloV9 = Hello(9);
    EXPECT_EQ(closeReason("/ws/0123456789abcdef", "", true, goodHello), "no such room");
    EXPECT_EQ(closeReason("/ws/../../etc", "", true, goodHello), "no such room");
    EXPECT_EQ(closeReason("/ws", "", false, {'h', 'i'}), "bad message");
    EXPECT_EQ(closeReason("/ws", "", true, std::vector<std::uint8_t>(300, 1)), "message too large");
    EXPECT_EQ(closeReason("/ws", "", true, {0x02, 1, 0, 0, 0, 13, 28}), "bad message");  // a key before HELLO
    EXPECT_EQ(closeReason("/ws", "", true, helloV9), "protocol version not supported");
    EXPECT_EQ(closeReason("/ws", "", true, {0xFF, 0xFE}), "bad message");
    EXPECT_NE(closeReason("/ws", "http://evil.example", true, goodHello).find("refused"), std::string::npos);

    // Frames that break the WebSocket rules, each after a good upgrade on a connection of its own: the
    // server ends the connection rather than waiting on it.
    const std::string upgrade = "GET /ws HTTP/1.1\r\nHost: 127.0.0.1:" + Port() +
                                "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
    const struct {
        const char* what;
        std::vector<std::uint8_t> frame;
    } brokenFrames[] = {
        {"not masked", {0x82, 0x02, 0x01, 0x01}},
        {"reserved bits", {0xF2, 0x81, 1, 2, 3, 4, 5}},
        {"reserved opcode", {0x83, 0x81, 1, 2, 3, 4, 5}},
        {"control frame in pieces", {0x09, 0x80, 1, 2, 3, 4}},
        {"length of 2^63 bytes", {0x82, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4}},
        {"continuation with nothing to continue", {0x80, 0x81, 1, 2, 3, 4, 5}},
        {"close with a one-byte code", {0x88, 0x81, 1, 2, 3, 4, 5}},
    };
    for (const auto& broken : brokenFrames) {
        const int fd = ConnectLoopback(port);
        ASSERT_GE(fd, 0);
        timeval wait{5, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        ASSERT_GT(write(fd, upgrade.data(), upgrade.size()), 0);
        std::string answer;
        char chunk[512];
        while (answer.find("\r\n\r\n") == std::string::npos) {
            const ssize_t got = read(fd, chunk, sizeof chunk);
            if (got <= 0) break;
            answer.append(chunk, static_cast<std::size_t>(got));
        }
        ASSERT_EQ(answer.rfind("HTTP/1.1 101", 0), 0u) << answer;
        ASSERT_GT(write(fd, broken.frame.data(), broken.frame.size()), 0);
        ssize_t got;
        while ((got = read(fd, chunk, sizeof chunk)) > 0) {
        }
        EXPECT_TRUE(got == 0 || errno == ECONNRESET) << broken.what << ": " << std::strerror(errno);
        close(fd);
    }

    // Bytes that are not HTTP, and a flood of connections that open and close at once.
    for (int i = 0; i < 2000; ++i) {
        const int fd = ConnectLoopback(port);
        if (fd < 0) continue;
        if (i % 100 == 0) {
            const char garbage[] = "\x16\x03\x01\x00\xff GET / HTTP/9\r\n\r\n\r\n";
            (void)!write(fd, garbage, sizeof garbage);
        }
        close(fd);
    }
    EXPECT_EQ(maker->Wait(0ms), Process::kRunning);
    EXPECT_EQ(joiner->Wait(0ms), Process::kRunning);
    EXPECT_EQ(Count(server_->Err(), "ended"), 0) << server_->Err();
    // The match still answers: a player of it comes back and is shown the game.
    kill(joiner->Pid(), SIGKILL);
    ASSERT_TRUE(LogShows("seat 2 away"));
    auto back = Player("back", maker->WaitForLine("room: ", 1s), "wait:300");
    EXPECT_EQ(back->Wait(15s), 0) << back->Err();
}

// A connection that opens and says nothing, or stops halfway through its request, is closed at the handshake
// timeout.
TEST(OnlineTimeouts, SilentAndHalfOpenConnectionsAreClosed) {
    const fs::path dir = fs::temp_directory_path() / ("vv-online-timeouts-" + std::to_string(getpid()));
    fs::create_directories(dir);
    Process server(dir, "server", {SERVER_PATH, "--listen", "127.0.0.1:0", "--handshake-timeout", "1"});
    const std::string at = server.WaitForLine("listening on ", 10s);
    ASSERT_FALSE(at.empty()) << server.Err();
    const int port = std::stoi(at.substr(at.rfind(':') + 1));
    for (const char* said : {"", "GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgr"}) {
        const int fd = ConnectLoopback(static_cast<std::uint16_t>(port));
        ASSERT_GE(fd, 0);
        if (*said) {
            ASSERT_GT(write(fd, said, std::strlen(said)), 0);
        }
        timeval wait{5, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        const auto start = std::chrono::steady_clock::now();
        char byte;
        EXPECT_EQ(read(fd, &byte, 1), 0) << "closed, not timed out by the test";
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_GT(waited, 500ms);
        EXPECT_LT(waited, 4s);
        Figure(*said ? "half-open-closed" : "silent-closed", waited, waited > 500ms && waited < 4s);
        close(fd);
    }
    kill(server.Pid(), SIGTERM);
    EXPECT_EQ(server.Wait(5s), 0);
    fs::remove_all(dir);
}

// A player that keeps typing but reads nothing is never silent, yet its pictures pile up unseen: it is
// closed once it leaves a ping unanswered, and the other player is told it is away.
TEST(OnlineTimeouts, APlayerThatTypesButNeverReadsIsClosed) {
    namespace beast = boost::beast;
    namespace websocket = beast::websocket;
    const fs::path dir = fs::temp_directory_path() / ("vv-online-unread-" + std::to_string(getpid()));
    fs::create_directories(dir / "maker");
    Process server(dir, "server", {SERVER_PATH, "--listen", "127.0.0.1:0", "--idle-timeout", "2"});
    const std::string at = server.WaitForLine("listening on ", 10s);
    ASSERT_FALSE(at.empty()) << server.Err();
    Process maker(
        dir, "maker",
        {RUNNER_PATH, "--online", "ws://" + at + "/", "--keys", ". wait:20000", "--shots", (dir / "maker").string()});
    const std::string link = maker.WaitForLine("room: ", 10s);
    ASSERT_NE(link.find("room="), std::string::npos) << maker.Err();
    const std::string room = link.substr(link.find("room=") + 5);

    boost::asio::io_context io;
    websocket::stream<beast::tcp_stream> ws(io);
    const auto port = static_cast<std::uint16_t>(std::stoi(at.substr(at.rfind(':') + 1)));
    beast::get_lowest_layer(ws).connect({boost::asio::ip::make_address("127.0.0.1"), port});
    ws.handshake(at, "/ws/" + room);
    ws.binary(true);
    ws.write(boost::asio::buffer(Hello(1)));
    const auto started = std::chrono::steady_clock::now();
    beast::error_code ec;
    for (std::uint8_t sequence = 1; !ec && Count(server.Err(), "seat 2 away") == 0; ++sequence) {
        if (std::chrono::steady_clock::now() - started > 10s) break;
        const std::vector<std::uint8_t> up = {0x02, sequence, 0, 0, 0, 0, 72};
        ws.write(boost::asio::buffer(up), ec);
        std::this_thread::sleep_for(100ms);
    }
    for (const auto deadline = started + 10s; Count(server.Err(), "seat 2 away") == 0;) {
        if (std::chrono::steady_clock::now() > deadline) break;
        std::this_thread::sleep_for(10ms);
    }
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(Count(server.Err(), "seat 2 away"), 1) << server.Err();
    EXPECT_LT(waited, 5s) << "two idle timeouts and a margin";
    Figure("unread-closed", waited, waited < 5s);
    EXPECT_EQ(maker.Wait(0ms), Process::kRunning);
    kill(server.Pid(), SIGTERM);
    EXPECT_EQ(server.Wait(5s), 0);
    maker.Wait(5s);
    fs::remove_all(dir);
}

}  // namespace
