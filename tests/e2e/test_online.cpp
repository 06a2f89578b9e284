// Online matches end to end: the server on a loopback port, and headless players on both seats.
#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>  // before Asio, whose coroutine header needs std::exchange

#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "formats/png_file.h"
#include "net/client.h"
#include "net/match_address.h"
#include "support/loopback.h"
#include "support/processes.h"
#include "support/sanitizers.h"
#include "support/scripts.h"
#include "support/server_log.h"
#include "support/shots.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::Children;
using testing_support::ConnectLoopback;
using testing_support::Process;

// With the clock at noon the game lets player 2 move first.
constexpr const char* kNoon = "12:00:00.00";

using testing_support::LastShot;
using testing_support::SameResultsScreen;
using testing_support::Shot;
using testing_support::SplitTurns;

// With VIIVARUUTU_FIGURES set, a line "figure NAME MILLISECONDS ok|failed" for the fault runs' table.
void Figure(const char* name, std::chrono::steady_clock::duration took, bool ok) {
    if (std::getenv("VIIVARUUTU_FIGURES") == nullptr) return;
    std::printf("figure %s %.1f %s\n", name, std::chrono::duration<double, std::milli>(took).count(),
                ok ? "ok" : "failed");
    std::fflush(stdout);
}

// A HELLO of the protocol version given, without a seat token.
std::vector<std::uint8_t> Hello(std::uint8_t version) {
    std::vector<std::uint8_t> hello(18, 0);
    hello[0] = 1;
    hello[1] = version;
    return hello;
}

// A WebSocket client of raw bytes that does only what the test tells it: it asks for the upgrade with the
// headers given, sends frames as they are, and reads only when told to.
class RawClient {
  public:
    explicit RawClient(std::uint16_t port) : port_(port), fd_(ConnectLoopback(port, 5)) {}
    ~RawClient() {
        if (fd_ >= 0) close(fd_);
    }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    // Asks for the upgrade to path, with the Host header given (the server's address when empty) and an
    // Origin when one is given; returns the answer's status line.
    std::string Upgrade(const std::string& path, const std::string& origin = "", const std::string& host = "") {
        const std::string request =
            "GET " + path + " HTTP/1.1\r\nHost: " + (host.empty() ? "127.0.0.1:" + std::to_string(port_) : host) +
            "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" + (origin.empty() ? "" : "Origin: " + origin + "\r\n") +
            "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
        if (!Write(request.data(), request.size())) return "cannot write";
        std::string answer;
        char byte;
        while (answer.find("\r\n\r\n") == std::string::npos && answer.size() < 4096 && read(fd_, &byte, 1) == 1) {
            answer += byte;
        }
        return answer.substr(0, answer.find("\r\n"));
    }

    // Sends one frame of the opcode, masked as a client's must be.
    bool Send(std::uint8_t opcode, const std::vector<std::uint8_t>& payload) {
        std::vector<std::uint8_t> frame = {static_cast<std::uint8_t>(0x80 | opcode),
                                           static_cast<std::uint8_t>(0x80 | payload.size()),
                                           0x12,
                                           0x34,
                                           0x56,
                                           0x78};
        for (std::size_t i = 0; i < payload.size(); ++i) frame.push_back(payload[i] ^ frame[2 + i % 4]);
        return Write(frame.data(), frame.size());
    }
    bool Write(const void* bytes, std::size_t size) {
        return fd_ >= 0 && write(fd_, bytes, size) == static_cast<ssize_t>(size);
    }

    // Asks for path on the connection, kept alive; returns the answer's status line, headers and body.
    std::string Get(const std::string& path) {
        const std::string request =
            "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n\r\n";
        if (!Write(request.data(), request.size())) return "cannot write";
        std::string head;
        char byte;
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < 4096 && read(fd_, &byte, 1) == 1)
            head += byte;
        const std::size_t length = head.find("Content-Length: ");
        std::vector<std::uint8_t> body(length == std::string::npos ? 0 : std::stoul(head.substr(length + 16)));
        return ReadAll(body.data(), body.size()) ? head + std::string(body.begin(), body.end()) : "cut short: " + head;
    }

    // Reads frames until the server's close frame: its reason, or what happened instead.
    std::string CloseReason() {
        for (int frames = 0; frames < 1000; ++frames) {
            std::uint8_t head[2];
            if (!ReadAll(head, 2)) return "no close frame";
            std::uint64_t length = head[1] & 0x7F;
            if (length >= 126) {
                std::uint8_t wide[8];
                const std::size_t n = length == 126 ? 2 : 8;
                if (!ReadAll(wide, n)) return "no close frame";
                length = 0;
                for (std::size_t i = 0; i < n; ++i) length = length << 8 | wide[i];
            }
            if (length > 1 << 20) return "a frame too long";
            std::vector<std::uint8_t> payload(length);
            if (!ReadAll(payload.data(), payload.size())) return "no close frame";
            if ((head[0] & 0x0F) == 0x8) {
                return payload.size() > 2 ? std::string(payload.begin() + 2, payload.end()) : "no reason";
            }
        }
        return "no close frame";
    }

    // Reads until the server ends the connection; false when it is still open after 5 s.
    bool Closed() {
        char chunk[512];
        ssize_t got;
        while ((got = read(fd_, chunk, sizeof chunk)) > 0) {
        }
        return got == 0 || errno == ECONNRESET;
    }

  private:
    bool ReadAll(std::uint8_t* out, std::size_t size) {
        while (size > 0) {
            const ssize_t got = read(fd_, out, size);
            if (got <= 0) return false;
            out += got;
            size -= static_cast<std::size_t>(got);
        }
        return true;
    }

    std::uint16_t port_;
    int fd_;
};

// A KEY message: the sequence number, the character and the scan code.
std::vector<std::uint8_t> KeyMessage(std::uint8_t sequence, std::uint8_t character, std::uint8_t scan) {
    return {0x02, sequence, 0, 0, 0, character, scan};
}

// A HELLO of this protocol with the seat token given.
std::vector<std::uint8_t> HelloWith(const net::SeatToken& token) {
    std::vector<std::uint8_t> hello = Hello(1);
    std::copy(token.begin(), token.end(), hello.begin() + 2);
    return hello;
}

using testing_support::Events;

// How often what stands in a client's or a proxy's output.
int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The value of a metric in Prometheus text, or -1 when it is not there.
long long Metric(const std::string& text, const std::string& name) {
    const std::size_t at = text.find("\n" + name + " ");
    return at == std::string::npos ? -1 : std::stoll(text.substr(at + name.size() + 2));
}

class Online : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("vv-online-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        server_ = std::make_unique<Process>(
            dir_, "server",
            std::vector<std::string>{SERVER_PATH, "--listen", "127.0.0.1:0", "--database", "none", "--time", kNoon});
        ASSERT_TRUE(server_->Started());
        const std::string at = server_->WaitForLine("event=listening address=", 10s);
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

    // The project's own client in a seat of the match at link, with the token (all zero for a new seat).
    std::unique_ptr<net::Client> Seat(const std::string& link, const net::SeatToken& token = {}) {
        net::MatchAddress address;
        std::string error;
        auto client = std::make_unique<net::Client>();
        if (!net::ParseMatchAddress(link, address, error) || !client->Connect(address, token, 10s, error)) {
            ADD_FAILURE() << link << ": " << error;
            return nullptr;
        }
        return client;
    }

    // Handles what arrives for the client until ready says so; false after 10 s or once it is closed.
    static bool Until(net::Client& client, const std::function<bool()>& ready) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!ready()) {
            if (std::chrono::steady_clock::now() > deadline || !client.Poll(50ms)) return false;
        }
        return true;
    }

    // Waits until count of the server's log lines hold the fields.
    bool LogShows(const std::vector<std::string>& fields, int count = 1) {
        const auto deadline = std::chrono::steady_clock::now() + 15s;
        while (Events(server_->Err(), fields) < count) {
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
        EXPECT_TRUE(LogShows({"event=seat_joined", "seat=2"}, joined)) << server_->Err();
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
    EXPECT_EQ(Events(log, {"event=seat_joined", "seat=2"}), 1) << log;
    EXPECT_EQ(Events(log, {"event=match_ended", "reason=\"both players left\""}), 1) << log;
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
    EXPECT_EQ(Events(server_->Err(), {"event=match_ended", "reason=\"game over\"", "exit=0"}), 1) << server_->Err();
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
    ASSERT_TRUE(LogShows({"event=match_ended", "reason=\"the match process stopped\""}));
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

// A player whose connection is lost is away, and takes the same seat again with its token. The link alone
// does not give the seat back: the opponent, or whoever else was sent the link, is turned away with the
// reason, and keys it sends are never the seat's.
TEST_F(Online, APlayerWhoDropsOutComesBackToTheSameSeat) {
    auto maker = Player("m", url_, ". wait:60000");
    const std::string link = maker->WaitForLine("room: ", 10s);
    auto joiner = Seat(link);
    ASSERT_TRUE(joiner);
    ASSERT_EQ(joiner->WelcomeMessage().seat, 2);
    const net::SeatToken token = joiner->WelcomeMessage().token;
    // At noon the board waits for player 2 once the maker's key has left the title.
    ASSERT_TRUE(Until(*joiner, [&] { return joiner->WaitingForMe(); }));
    const auto killed = std::chrono::steady_clock::now();
    joiner.reset();  // the connection just goes
    ASSERT_TRUE(LogShows({"event=seat_away", "seat=2"})) << server_->Err();
    Figure("client-killed-away", std::chrono::steady_clock::now() - killed, true);

    net::SeatToken wrong = token;
    wrong[0] ^= 1;
    const struct {
        const char* who;
        net::SeatToken token;
        const char* reason;
    } impostors[] = {
        {"no token", {}, "seat_kept: the seat is kept for its player"},
        {"another token", wrong, "bad_token: bad seat token"},
    };
    const auto port = static_cast<std::uint16_t>(std::stoi(Port()));
    for (const auto& impostor : impostors) {
        RawClient raw(port);
        ASSERT_EQ(raw.Upgrade("/ws/" + link.substr(link.find("room=") + 5)), "HTTP/1.1 101 Switching Protocols");
        raw.Send(0x2, HelloWith(impostor.token));
        raw.Send(0x2, KeyMessage(1, 0, 77));   // Right
        raw.Send(0x2, KeyMessage(2, 13, 28));  // Enter
        EXPECT_EQ(raw.CloseReason(), impostor.reason) << impostor.who;
    }
    EXPECT_EQ(
        Events(server_->Err(), {"event=seat_refused", "peer=127.0.0.1", "reason=\"the seat is kept for its player\""}),
        1)
        << server_->Err();
    EXPECT_EQ(Events(server_->Err(), {"event=seat_refused", "peer=127.0.0.1", "reason=\"bad seat token\""}), 1)
        << server_->Err();

    const auto started = std::chrono::steady_clock::now();
    auto back = Seat(link, token);
    ASSERT_TRUE(back);
    ASSERT_TRUE(LogShows({"event=seat_back", "seat=2"})) << server_->Err();
    Figure("client-back", std::chrono::steady_clock::now() - started, true);
    EXPECT_EQ(back->WelcomeMessage().seat, 2);
    // No impostor's move was made: the board still waits for player 2, and takes the real one's.
    EXPECT_TRUE(Until(*back, [&] { return back->WaitingForMe(); }));
    back->SendKey(0, 77);
    back->SendKey(13, 28);
    EXPECT_TRUE(Until(*back, [&] { return back->Acknowledged() == 2 && !back->WaitingForMe(); }))
        << "the mark of the real player 2 placed";
    // With both seats taken, a third comer is turned away with the reason.
    auto third = Player("third", link, "wait:300");
    EXPECT_EQ(third->Wait(15s), 1);
    EXPECT_NE(third->Err().find("room is full"), std::string::npos) << third->Err();
    EXPECT_TRUE(back->Open()) << back->Ended();
    EXPECT_EQ(maker->Wait(0ms), Process::kRunning);
}

// A cut-proxy in front of the server at port, with the options given; empty port when it did not start.
std::unique_ptr<Process> CutProxy(const fs::path& dir, const std::string& name, const std::string& port,
                                  std::vector<std::string> options, std::string& at) {
    options.insert(options.begin(), {CUT_PROXY_PATH, "--to", port, "--seconds", "100"});
    auto proxy = std::make_unique<Process>(dir, name, std::move(options));
    at = proxy->WaitForLine("listening on ", 10s);
    return proxy;
}

// A connection cut mid-match, as a proxy or a network change cuts it, while the game waits for the key on its
// way: the player is back in its seat by itself, and the match ends on the results screen of the same keys at
// one keyboard, so no key was lost on the way nor taken twice when sent again. The joiner moves first at noon
// (its third key is the Right of its second mark); the maker's fourth key is the Down of its second mark.
TEST_F(Online, APlayerWhoseConnectionIsCutIsBackInItsSeatWithEveryKeyOnce) {
    std::string mover, other;
    SplitTurns(testing_support::FirstMoverWins(), mover, other);
    const struct {
        const char* name;
        bool makerCut;  // the maker's connection goes through the proxy, otherwise the joiner's
        std::vector<std::string> cut;
    } cases[] = {
        {"lost", false, {"--cut-at-key", "3"}},             // the key never reaches the server
        {"had", false, {"--cut-at-key", "3", "--after"}},   // the server has it, its picture is lost
        {"maker", true, {"--cut-at-key", "4", "--after"}},  // the maker comes back to the room it made
    };
    struct Run {
        std::unique_ptr<Process> proxy, maker, joiner;
    };
    std::vector<Run> runs;
    for (const auto& c : cases) {
        Run run;
        std::string at;
        run.proxy = CutProxy(dir_, std::string(c.name) + "-proxy", Port(), c.cut, at);
        ASSERT_FALSE(at.empty()) << run.proxy->Err();
        run.maker =
            Player(std::string(c.name) + "-maker", c.makerCut ? "ws://" + at + "/" : url_, ". " + other + "wait:8000");
        const std::string link = run.maker->WaitForLine("room: ", 10s);
        ASSERT_FALSE(link.empty()) << run.maker->Err();
        const std::string room = link.substr(link.find("room=") + 5);
        run.joiner = Player(std::string(c.name) + "-joiner",
                            "http://" + (c.makerCut ? url_.substr(5, url_.size() - 6) : at) + "/?room=" + room,
                            "wait:1500 " + mover + "Enter");
        runs.push_back(std::move(run));
    }
    const auto offline = Offline(". " + testing_support::FirstMoverWins() + " Enter");
    const Shot alone = LastShot(dir_ / "offline");
    for (std::size_t i = 0; i < runs.size(); ++i) {
        Run& run = runs[i];
        const char* name = cases[i].name;
        EXPECT_EQ(run.maker->Wait(60s), 0) << name << ": " << run.maker->Err();
        EXPECT_EQ(run.joiner->Wait(60s), 0) << name << ": " << run.joiner->Err();
        EXPECT_EQ(Count(run.proxy->Err(), "cut 1 connection(s)"), 1) << name << ": " << run.proxy->Err();
        Process& cut = cases[i].makerCut ? *run.maker : *run.joiner;
        EXPECT_EQ(Count(cut.Err(), "reconnecting"), 1) << name << ": " << cut.Err();
        const std::string back = cut.WaitForLine("back in seat ", 0ms);
        EXPECT_EQ(back.substr(0, 1), cases[i].makerCut ? "1" : "2") << name << ": " << cut.Err();
        const auto took = std::chrono::milliseconds(back.empty() ? 0 : std::stoi(back.substr(back.find("after ") + 6)));
        Figure("client-cut-back", took, !back.empty() && took < 5s);
        EXPECT_TRUE(SameResultsScreen(LastShot(dir_ / (std::string(name) + "-maker")), alone)) << name;
        EXPECT_TRUE(SameResultsScreen(LastShot(dir_ / (std::string(name) + "-joiner")), alone)) << name;
    }
    EXPECT_EQ(Events(server_->Err(), {"event=match_made"}), 3) << "a maker that comes back makes no new match";
    EXPECT_EQ(Events(server_->Err(), {"event=seat_back"}), 3) << server_->Err();
}

// A player whose connection stays down ends, non-zero, with the reason and within its time: the network down
// for good (it stops trying after --reconnect), or down for longer than the server keeps the seat (the
// server's refusal when it is back).
TEST(OnlineReconnect, APlayerWhoseSeatIsLostEndsWithTheReason) {
    const fs::path dir = fs::temp_directory_path() / ("vv-online-lost-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    Process server(dir, "server", {SERVER_PATH, "--listen", "127.0.0.1:0", "--database", "none", "--rejoin-time", "1"});
    const std::string at = server.WaitForLine("event=listening address=", 10s);
    ASSERT_FALSE(at.empty()) << server.Err();
    const std::string port = at.substr(at.rfind(':') + 1);
    const struct {
        const char* name;
        std::vector<std::string> proxy;
        int signal;
        const char* reconnect;
        const char* reason;
    } cases[] = {
        {"gone", {}, SIGUSR2, "2", "the seat is lost: not back in the seat within 2 s: cannot connect to"},
        {"given-up", {"--down", "2500"}, SIGUSR1, "30", "the seat is lost: that seat was given up"},
    };
    for (const auto& c : cases) {
        std::string via;
        auto proxy = CutProxy(dir, std::string(c.name) + "-proxy", port, c.proxy, via);
        ASSERT_FALSE(via.empty()) << proxy->Err();
        Process maker(dir, std::string(c.name) + "-maker",
                      {RUNNER_PATH, "--online", "ws://" + at + "/", "--keys", ". wait:30000"});
        const std::string link = maker.WaitForLine("room: ", 10s);
        ASSERT_FALSE(link.empty()) << maker.Err();
        Process joiner(dir, std::string(c.name) + "-joiner",
                       {RUNNER_PATH, "--online", "http://" + via + "/?room=" + link.substr(link.find("room=") + 5),
                        "--keys", "wait:30000", "--reconnect", c.reconnect});
        const int joined = &c - cases + 1;
        for (int i = 0; i < 1000 && Events(server.Err(), {"event=seat_joined", "seat=2"}) < joined; ++i) {
            std::this_thread::sleep_for(10ms);
        }
        std::this_thread::sleep_for(300ms);  // the joiner has its WELCOME, which the server sent as it logged
        const auto cut = std::chrono::steady_clock::now();
        kill(proxy->Pid(), c.signal);
        EXPECT_EQ(joiner.Wait(10s), 1) << c.name << ": " << joiner.Err();
        const auto took = std::chrono::steady_clock::now() - cut;
        EXPECT_LT(took, 8s) << c.name;
        EXPECT_NE(joiner.Err().find(c.reason), std::string::npos) << c.name << ": " << joiner.Err();
        EXPECT_EQ(Count(joiner.Err(), "\n"), 2) << "a line for the drop and one for the end: " << joiner.Err();
        kill(maker.Pid(), SIGTERM);
        kill(proxy->Pid(), SIGTERM);
    }
    kill(server.Pid(), SIGTERM);
    EXPECT_EQ(server.Wait(5s), 0);
    if (!::testing::Test::HasFailure()) fs::remove_all(dir);
}

// Hostile and broken clients are closed with a reason; a match already playing goes on untouched.
TEST_F(Online, HostileConnectionsAreClosedAndTheMatchGoesOn) {
    namespace beast = boost::beast;
    namespace websocket = beast::websocket;
    auto maker = Player("m", url_, ". wait:60000");
    const std::string link = maker->WaitForLine("room: ", 10s);
    auto joiner = Seat(link);
    ASSERT_TRUE(joiner);
    const net::SeatToken token = joiner->WelcomeMessage().token;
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
    EXPECT_EQ(closeReason("/ws/0123456789abcdef", "", true, goodHello), "no_such_room: no such room");
    EXPECT_EQ(closeReason("/ws/../../etc", "", true, goodHello), "no_such_room: no such room");
    EXPECT_EQ(closeReason("/ws", "", false, {'h', 'i'}), "bad_message: bad message");
    EXPECT_EQ(closeReason("/ws", "", true, std::vector<std::uint8_t>(300, 1)), "too_large: message too large");
    EXPECT_EQ(closeReason("/ws", "", true, std::vector<std::uint8_t>(100000, 1)), "too_large: message too large");
    EXPECT_EQ(closeReason("/ws", "", true, {0x02, 1, 0, 0, 0, 13, 28}),
              "bad_message: bad message");  // a key before HELLO
    EXPECT_EQ(closeReason("/ws", "", true, helloV9), "bad_version: protocol version not supported");
    EXPECT_EQ(closeReason("/ws", "", true, {0xFF, 0xFE}), "bad_message: bad message");
    EXPECT_NE(closeReason("/ws", "http://evil.example", true, goodHello).find("refused"), std::string::npos);

    // Frames that break the WebSocket rules, each after a good upgrade on a connection of its own: the
    // server ends the connection rather than waiting on it.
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
        RawClient raw(port);
        ASSERT_EQ(raw.Upgrade("/ws"), "HTTP/1.1 101 Switching Protocols");
        ASSERT_TRUE(raw.Write(broken.frame.data(), broken.frame.size()));
        EXPECT_TRUE(raw.Closed()) << broken.what << ": " << std::strerror(errno);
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
    // The loop ends long before a loaded server has taken every connection it queued, and each one the server
    // has not yet seen close still counts against this address's limit. Once it has seen them all, only the two
    // players' connections and the one asking remain; one the server never let go of would stay counted.
    const auto openConnections = [&] {
        RawClient monitor(port);
        return Metric(monitor.Get("/metrics"), "viivaruutu_connections");  // -1 while it is refused
    };
    long long open = -1;
    for (const auto deadline = std::chrono::steady_clock::now() + 10s;
         (open = openConnections()) != 3 && std::chrono::steady_clock::now() < deadline;) {
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(open, 3) << "connections the server still counts after the flood";
    EXPECT_EQ(maker->Wait(0ms), Process::kRunning);
    EXPECT_TRUE(joiner->Poll(0ms)) << joiner->Ended();
    EXPECT_EQ(Events(server_->Err(), {"event=match_ended"}), 0) << server_->Err();
    // The match still answers: a player of it comes back and is shown the game.
    joiner.reset();
    ASSERT_TRUE(LogShows({"event=seat_away", "seat=2"}));
    auto back = Seat(link, token);
    ASSERT_TRUE(back);
    EXPECT_TRUE(Until(*back, [&] { return back->Pictures() > 0; }));
}

// The server's metrics count what a match did: the match made, the keys passed on and the pictures sent, the
// time from a key to its picture, and a refusal by its reason.
TEST_F(Online, MetricsCountWhatTheMatchesDid) {
    const auto port = static_cast<std::uint16_t>(std::stoi(Port()));
    {
        RawClient stranger(port);
        ASSERT_EQ(stranger.Upgrade("/ws/0123456789abcdef"), "HTTP/1.1 101 Switching Protocols");
        stranger.Send(0x2, Hello(1));
        EXPECT_EQ(stranger.CloseReason(), "no_such_room: no such room");
    }
    Play(". wait:3000", "wait:1000 Right Right Right Down wait:1000");
    RawClient monitor(port);
    const std::string metrics = monitor.Get("/metrics");
    ASSERT_EQ(metrics.rfind("HTTP/1.1 200 OK", 0), 0u) << metrics;
    EXPECT_EQ(Metric(metrics, "viivaruutu_matches_made_total"), 1) << metrics;
    EXPECT_EQ(Metric(metrics, "viivaruutu_keys_total"), 5) << metrics;
    EXPECT_GT(Metric(metrics, "viivaruutu_pictures_total"), 4) << metrics;
    EXPECT_GE(Metric(metrics, "viivaruutu_key_to_picture_seconds_count"), 2) << metrics;
    EXPECT_EQ(Metric(metrics, "viivaruutu_refusals_total{reason=\"no such room\"}"), 1) << metrics;
    EXPECT_EQ(Metric(metrics, "viivaruutu_players"), 0) << metrics;
}

// A connection that opens and says nothing, or stops halfway through its request, is closed at the handshake
// timeout.
TEST(OnlineTimeouts, SilentAndHalfOpenConnectionsAreClosed) {
    const fs::path dir = fs::temp_directory_path() / ("vv-online-timeouts-" + std::to_string(getpid()));
    fs::create_directories(dir);
    Process server(dir, "server",
                   {SERVER_PATH, "--listen", "127.0.0.1:0", "--database", "none", "--handshake-timeout", "1"});
    const std::string at = server.WaitForLine("event=listening address=", 10s);
    ASSERT_FALSE(at.empty()) << server.Err();
    const int port = std::stoi(at.substr(at.rfind(':') + 1));
    for (const char* said : {"", "GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgr"}) {
        const int fd = ConnectLoopback(static_cast<std::uint16_t>(port), 5);
        ASSERT_GE(fd, 0);
        if (*said) {
            ASSERT_GT(write(fd, said, std::strlen(said)), 0);
        }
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

// A server with an idle timeout of 2 s, a maker who reads, and a joiner of raw bytes that reads nothing but
// sends a frame every 100 ms (the opcode, and the payload for the frame's number): how long until the server
// has cut the joiner off and told the maker it is away (10 s at most). The maker is never cut.
std::chrono::steady_clock::duration UntilAPlayerWhoDoesNotReadIsCut(
    const char* name, std::uint8_t opcode, const std::function<std::vector<std::uint8_t>(int)>& payload) {
    const fs::path dir = fs::temp_directory_path() / ("vv-online-" + std::string(name) + std::to_string(getpid()));
    fs::create_directories(dir / "maker");
    Process server(dir, "server",
                   {SERVER_PATH, "--listen", "127.0.0.1:0", "--database", "none", "--idle-timeout", "2"});
    const std::string at = server.WaitForLine("event=listening address=", 10s);
    EXPECT_FALSE(at.empty()) << server.Err();
    Process maker(
        dir, "maker",
        {RUNNER_PATH, "--online", "ws://" + at + "/", "--keys", ". wait:20000", "--shots", (dir / "maker").string()});
    const std::string link = maker.WaitForLine("room: ", 10s);
    EXPECT_NE(link.find("room="), std::string::npos) << maker.Err();

    RawClient raw(static_cast<std::uint16_t>(std::stoi("0" + at.substr(at.rfind(':') + 1))));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(raw.Upgrade("/ws/" + link.substr(link.find("room=") + 5)), "HTTP/1.1 101 Switching Protocols");
    raw.Send(0x2, Hello(1));
    for (int i = 1; i <= 100 && Events(server.Err(), {"event=seat_away", "seat=2"}) == 0; ++i) {
        if (!raw.Send(opcode, payload(i))) break;
        std::this_thread::sleep_for(100ms);
    }
    for (const auto deadline = started + 10s; Events(server.Err(), {"event=seat_away", "seat=2"}) == 0;) {
        if (std::chrono::steady_clock::now() > deadline) break;
        std::this_thread::sleep_for(10ms);
    }
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(Events(server.Err(), {"event=seat_joined", "seat=2"}), 1) << server.Err();
    EXPECT_EQ(Events(server.Err(), {"event=seat_away", "seat=2"}), 1) << server.Err();
    EXPECT_EQ(Events(server.Err(), {"event=seat_away", "seat=1"}), 0) << server.Err();
    EXPECT_EQ(maker.Wait(0ms), Process::kRunning);
    kill(server.Pid(), SIGTERM);
    EXPECT_EQ(server.Wait(5s), 0);
    maker.Wait(5s);
    fs::remove_all(dir);
    return waited;
}

// A player that keeps typing but reads nothing is never silent, yet its pictures pile up unseen: it is
// closed once it leaves a ping unanswered, and the other player is told it is away.
TEST(OnlineTimeouts, APlayerThatTypesButNeverReadsIsClosed) {
    const auto waited = UntilAPlayerWhoDoesNotReadIsCut("unread", 0x2, [](int i) {
        return KeyMessage(static_cast<std::uint8_t>(i), 0, 72);  // Up
    });
    EXPECT_LT(waited, 5s) << "two idle timeouts and a margin";
    Figure("unread-closed", waited, waited < 5s);
}

// Nor do pongs sent unasked pass for reading: only the answer to the server's own ping counts, so a player
// that sends them and reads nothing is cut within two idle timeouts.
TEST(OnlineTimeouts, PongsSentUnaskedDoNotPassForReading) {
    const auto waited = UntilAPlayerWhoDoesNotReadIsCut("pongs", 0xA, [](int) {
        return std::vector<std::uint8_t>{'p', 'o', 'n', 'g'};
    });
    EXPECT_LT(waited, 4s) << "two idle timeouts";
    Figure("pongs-unasked-closed", waited, waited < 4s);
}

// A browser's page opens a match only from the server's own origin, or from those the operator names: not
// from a name pointed at this machine (its Origin the same as its Host), nor under another scheme.
TEST(OnlineOrigins, OnlyTheServersOwnOrTheNamedOriginsOpenAMatch) {
    const fs::path dir = fs::temp_directory_path() / ("vv-online-origins-" + std::to_string(getpid()));
    fs::create_directories(dir);
    Process own(dir, "own", {SERVER_PATH, "--listen", "127.0.0.1:0", "--database", "none"});
    Process named(dir, "named",
                  {SERVER_PATH, "--listen", "127.0.0.1:0", "--database", "none", "--origin",
                   "https://play.example.org,http://lan-host:8080"});
    std::string ports[2];
    for (Process* server : {&own, &named}) {
        const std::string at = server->WaitForLine("event=listening address=", 10s);
        EXPECT_FALSE(at.empty()) << server->Err();
        if (!at.empty()) ports[server == &own ? 0 : 1] = at.substr(at.rfind(':') + 1);
    }
    const struct {
        const char* what;
        bool named;  // on the server with --origin
        const char* host;
        const char* origin;
        bool opens;
    } cases[] = {
        {"no Origin: not a browser", false, "", "", true},
        {"the server's own", false, "", "http://127.0.0.1:PORT", true},
        {"the server's own, reached as localhost", false, "localhost:PORT", "http://localhost:PORT", true},
        {"the server's own, reached as [::1]", false, "[::1]:PORT", "http://[::1]:PORT", true},
        {"the Host's own name, pointed here", false, "rebound.example:PORT", "http://rebound.example:PORT", false},
        {"the server's host under another scheme", false, "", "https://127.0.0.1:PORT", false},
        {"an extension", false, "", "chrome-extension://abcdefghijklmnop", false},
        {"the server's host at another port", false, "", "http://127.0.0.1:1", false},
        {"a page of no origin", false, "", "null", false},
        {"a named origin", true, "play.example.org", "https://play.example.org", true},
        {"a named origin with its port", true, "lan-host:8080", "http://lan-host:8080", true},
        {"a named host under another scheme", true, "play.example.org", "http://play.example.org", false},
        {"the server's own, once others are named", true, "", "http://127.0.0.1:PORT", false},
    };
    for (const auto& c : cases) {
        const std::string port = ports[c.named ? 1 : 0];
        if (port.empty()) continue;
        const auto withPort = [&port](std::string text) {
            const std::size_t at = text.find("PORT");
            return at == std::string::npos ? text : text.replace(at, 4, port);
        };
        RawClient raw(static_cast<std::uint16_t>(std::stoi(port)));
        EXPECT_EQ(raw.Upgrade("/ws", withPort(c.origin), withPort(c.host)),
                  c.opens ? "HTTP/1.1 101 Switching Protocols" : "HTTP/1.1 403 Forbidden")
            << c.what;
    }
    for (Process* server : {&own, &named}) {
        kill(server->Pid(), SIGTERM);
        server->Wait(5s);
    }
    fs::remove_all(dir);
}

// The processor time a process has used so far.
std::chrono::milliseconds ProcessorTime(int pid) {
    const std::string text = testing_support::Slurp("/proc/" + std::to_string(pid) + "/stat");
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string skip;
    for (int i = 3; i < 14; ++i) fields >> skip;  // state to cmajflt
    long user = 0, system = 0;
    fields >> user >> system;
    return std::chrono::milliseconds((user + system) * 1000 / sysconf(_SC_CLK_TCK));
}

// Out of file descriptors, the server neither spins nor stays silent: those it cannot take are told to come
// back (503), a connection already open is never told that a file is missing, no match starts without its
// reason, and once the connections that held the descriptors close, a new client is served.
TEST(OnlineDescriptors, OutOfDescriptorsTheServerRefusesCleanlyAndRecovers) {
    if (testing_support::kSanitized) {
        GTEST_SKIP() << "the sanitizers' runtime tests memory through a pipe it opens, which a process out of "
                        "descriptors cannot: it reports a fault where there is none";
    }
    const fs::path dir = fs::temp_directory_path() / ("vv-online-descriptors-" + std::to_string(getpid()));
    fs::create_directories(dir / "web");
    std::ofstream(dir / "web" / "index.html") << "<p>page</p>\n";
    Process server(
        dir, "server",
        {"/bin/sh", "-c", "ulimit -n 128 && exec \"$0\" \"$@\"", SERVER_PATH, "--listen", "127.0.0.1:0", "--database",
         "none", "--threads", "2", "--handshake-timeout", "30", "--web", (dir / "web").string()});
    const std::string at = server.WaitForLine("event=listening address=", 10s);
    ASSERT_FALSE(at.empty()) << server.Err();
    const auto port = static_cast<std::uint16_t>(std::stoi(at.substr(at.rfind(':') + 1)));
    RawClient open(port);
    ASSERT_EQ(open.Get("/index.html").rfind("HTTP/1.1 200 OK", 0), 0u);

    // 200 connections that say nothing, 25 from each of 8 addresses, more than the server has descriptors.
    std::vector<int> idle;
    for (int i = 0; i < 200; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in from{}, to{};
        from.sin_family = to.sin_family = AF_INET;
        from.sin_addr.s_addr = htonl(INADDR_LOOPBACK + 2 + static_cast<unsigned>(i % 8));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(port);
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from), 0) << std::strerror(errno);
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0) << std::strerror(errno);
        idle.push_back(fd);
    }
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    while (Events(server.Err(), {"event=descriptors_short"}) == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(Events(server.Err(), {"event=descriptors_short"}), 1) << server.Err();
    const auto shortSince = std::chrono::steady_clock::now();
    const auto usedBefore = ProcessorTime(server.Pid());

    for (int i = 0; i < 3; ++i) {
        RawClient late(port);
        const std::string answer = late.Get("/index.html");
        EXPECT_EQ(answer.rfind("HTTP/1.1 503 Service Unavailable", 0), 0u) << answer;
        EXPECT_NE(answer.find("Retry-After: 1"), std::string::npos) << answer;
        std::this_thread::sleep_for(500ms);
    }
    const std::string again = open.Get("/index.html");
    EXPECT_TRUE(again.rfind("HTTP/1.1 503 Service Unavailable", 0) == 0 || again.rfind("HTTP/1.1 200 OK", 0) == 0)
        << again;
    EXPECT_EQ(open.Upgrade("/ws"), "HTTP/1.1 101 Switching Protocols");
    open.Send(0x2, Hello(1));
    EXPECT_EQ(open.CloseReason(), "busy: server is busy, try again later");

    const auto waited = std::chrono::steady_clock::now() - shortSince;
    const auto used = ProcessorTime(server.Pid()) - usedBefore;
    EXPECT_LT(used * 5, waited) << "less than a fifth of a core";
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(waited).count();
    EXPECT_LE(Events(server.Err(), {"event=descriptors_short"}), seconds + 2) << "a line a second at most";
    EXPECT_EQ(Events(server.Err(), {"event=match_start_failed"}), 1) << server.Err();

    for (const int fd : idle) close(fd);
    std::string served;
    for (int i = 0; i < 50 && served.rfind("HTTP/1.1 200 OK", 0) != 0; ++i) {
        std::this_thread::sleep_for(100ms);
        RawClient back(port);
        served = back.Get("/index.html");
    }
    EXPECT_EQ(served.rfind("HTTP/1.1 200 OK", 0), 0u) << served;
    EXPECT_TRUE(Events(server.Err(), {"event=descriptors_free"}) == 1) << server.Err();
    kill(server.Pid(), SIGTERM);
    EXPECT_EQ(server.Wait(5s), 0);
    fs::remove_all(dir);
}

}  // namespace
