// Stored matches outlive their processes: a match whose server and match processes are killed, or whose match
// process alone is, is made again from its log, its players come back with their tokens, and it ends on the
// same screen as the same keys without the fault; a log that no longer replays to its screens ends the match
// with the reason instead of playing a different game.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/client.h"
#include "net/match_address.h"
#include "support/processes.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::Process;

struct Key {
    int seat;
    std::uint8_t character, scan;
};
constexpr Key kEnter1{1, 13, 28}, kEnter2{2, 13, 28}, kDown1{1, 0, 80}, kUp2{2, 0, 72}, kRight2{2, 0, 77};

// At noon seat 2 moves first once seat 1's Enter has left the title; it fills row 9 while seat 1 answers
// below it, and its fifth mark wins. Seat 1 then answers "Paina ENTER", and the results wait for a key.
std::vector<Key> Match() {
    std::vector<Key> keys = {kEnter1, kEnter2};
    for (int i = 0; i < 4; ++i) {
        keys.insert(keys.end(), {kDown1, kEnter1, kUp2, kRight2, kEnter2});
    }
    keys.push_back(kEnter1);
    return keys;
}

enum class Fault { None, ServerKilled, MatchProcessKilled, LogTampered };

class Resume : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("vv-resume-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        Start("127.0.0.1:0");
    }
    void TearDown() override {
        if (server_) {
            kill(server_->Pid(), SIGTERM);
            EXPECT_EQ(server_->Wait(5s), 0) << server_->Err();
        }
        if (!HasFailure()) fs::remove_all(dir_);
    }

    void Start(const std::string& at) {
        server_.reset();
        server_ = std::make_unique<Process>(
            dir_, "server" + std::to_string(++starts_),
            std::vector<std::string>{SERVER_PATH, "--listen", at, "--database", (dir_ / "matches.db").string(),
                                     "--time", "12:00:00.00", "--threads", "2"});
        listening_ = server_->WaitForLine("event=listening address=", 10s);
        ASSERT_FALSE(listening_.empty()) << server_->Err();
    }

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

    // Handles what arrives for both players until ready says so; false after 10 s or once one is closed.
    bool Until(const std::function<bool()>& ready) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!ready()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            for (auto& client : clients_) {
                if (!client->Poll(5ms)) return false;
            }
        }
        return true;
    }

    // Types the keys from..to, each when the game waits for its seat, until the game has taken it.
    bool Type(const std::vector<Key>& keys, std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            net::Client& client = *clients_[keys[i].seat - 1];
            if (!Until([&] { return client.WaitingForMe(); })) return false;
            const std::uint32_t sent = client.SendKey(keys[i].character, keys[i].scan);
            if (!Until([&] { return client.Acknowledged() >= sent; })) return false;
        }
        return true;
    }

    // Plays the match with the fault after its sixth key; the two players' screens where the results wait.
    std::vector<net::ScreenCopy> Play(Fault fault) {
        const std::vector<Key> keys = Match();
        clients_.clear();
        clients_.push_back(Seat("ws://" + listening_ + "/"));
        if (!clients_[0]) return {};
        const std::string room = net::RoomText(clients_[0]->WelcomeMessage().room);
        const std::string link = "http://" + listening_ + "/?room=" + room;
        clients_.push_back(Seat(link));
        if (!clients_[1]) return {};
        const net::SeatToken tokens[2] = {clients_[0]->WelcomeMessage().token, clients_[1]->WelcomeMessage().token};
        const std::size_t at = 6;
        if (!Type(keys, 0, at)) {
            ADD_FAILURE() << "the keys before the fault: " << server_->Err();
            return {};
        }
        if (fault == Fault::MatchProcessKilled) {
            for (const auto& [pid, state] : testing_support::Children(server_->Pid())) kill(pid, SIGKILL);
        } else if (fault != Fault::None) {
            const auto matches = testing_support::Children(server_->Pid());
            kill(server_->Pid(), SIGKILL);
            for (const auto& [pid, state] : matches) kill(pid, SIGKILL);
            server_->Wait(5s);
            server_.reset();
            if (fault == Fault::LogTampered) {
                // The third key met another screen than the one stored with it.
                EXPECT_EQ(std::system(("sqlite3 " + (dir_ / "matches.db").string() +
                                       " 'UPDATE match_keys SET screen = (screen + 1) % 4294967296 WHERE n = 3'")
                                          .c_str()),
                          0);
            }
            Start(listening_);
            if (fault == Fault::LogTampered) return {};
        }
        if (fault != Fault::None) {
            // The players' connections are gone: each comes back with its token.
            for (auto& client : clients_) {
                const auto deadline = std::chrono::steady_clock::now() + 10s;
                while (client->Open() && std::chrono::steady_clock::now() < deadline) client->Poll(10ms);
            }
            clients_.clear();
            for (const net::SeatToken& token : tokens) {
                clients_.push_back(Seat(link, token));
                if (!clients_.back()) return {};
            }
        }
        if (!Type(keys, at, keys.size())) {
            ADD_FAILURE() << "the keys after the fault: " << server_->Err();
            return {};
        }
        if (!Until([&] { return clients_[0]->WaitingForMe() && clients_[1]->WaitingForMe(); })) return {};
        return {clients_[0]->Screen(), clients_[1]->Screen()};
    }

    fs::path dir_;
    std::unique_ptr<Process> server_;
    std::string listening_;
    int starts_ = 0;
    std::vector<std::unique_ptr<net::Client>> clients_;
};

TEST_F(Resume, AMatchEndsOnTheSameScreenWhateverKilledItsProcesses) {
    const auto clean = Play(Fault::None);
    ASSERT_EQ(clean.size(), 2u);
    EXPECT_EQ(clean[0], clean[1]);
    for (const Fault fault : {Fault::ServerKilled, Fault::MatchProcessKilled}) {
        const auto resumed = Play(fault);
        ASSERT_EQ(resumed.size(), 2u) << static_cast<int>(fault) << ": " << server_->Err();
        EXPECT_TRUE(resumed[0] == clean[0] && resumed[1] == clean[1]) << static_cast<int>(fault);
    }
    EXPECT_NE(server_->Err().find("keys=6"), std::string::npos) << server_->Err();
    EXPECT_NE(server_->Err().find("event=match_process_lost"), std::string::npos) << server_->Err();
}

TEST_F(Resume, ALogThatNoLongerReplaysEndsTheMatchWithTheReason) {
    EXPECT_TRUE(Play(Fault::LogTampered).empty());
    // The match is replayed as the server starts, and ends there: a player coming back finds it over.
    EXPECT_FALSE(server_->WaitForLine("reason=\"the stored match does not replay on this version\"", 10s).empty())
        << server_->Err();
    net::MatchAddress address;
    std::string error;
    ASSERT_TRUE(net::ParseMatchAddress(
        "ws://" + listening_ + "/ws/" + net::RoomText(clients_[0]->WelcomeMessage().room), address, error));
    net::Client back;
    EXPECT_FALSE(back.Connect(address, clients_[0]->WelcomeMessage().token, 10s, error));
    EXPECT_NE(error.find("no such room"), std::string::npos) << error;
}

}  // namespace
