// Online matches end to end: the server on a loopback port, and headless players on both seats.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/headless/png_file.h"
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
    if (!files.empty()) headless::ReadPng(files.back().c_str(), shot.rgb, shot.width, shot.height);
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
        kill(server_->Pid(), SIGTERM);
        EXPECT_EQ(server_->Wait(5s), 0) << server_->Err();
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

    fs::path dir_;
    std::string url_;
    std::unique_ptr<Process> server_, p1_, p2_;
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

}  // namespace
