// Stored matches outlive their processes: a match whose server and match processes are killed, or whose match
// process alone is, is made again from its log, its players (the project's client in the test, or two runner
// processes that come back by themselves) return with their tokens, and it ends on the same screen as the same
// keys without the fault, a key the game had not yet taken then taken once all the same; a log that no longer
// replays to its screens ends the match with the reason instead of playing a different game.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/client.h"
#include "net/match_address.h"
#include "support/postgres.h"
#include "support/processes.h"
#include "support/scripts.h"
#include "support/server_log.h"
#include "support/shots.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::AsShot;
using testing_support::Events;
using testing_support::LastShot;
using testing_support::Process;
using testing_support::SameResultsScreen;
using testing_support::SplitTurns;
using testing_support::TempPostgres;

// With the clock at noon the game lets seat 2 move first.
constexpr const char* kNoon = "12:00:00.00";

::testing::AssertionResult SameResults(const net::ScreenCopy& a, const net::ScreenCopy& b) {
    return SameResultsScreen(AsShot(a), AsShot(b));
}

struct Key {
    int seat;
    std::uint8_t character, scan;
};
constexpr Key kNo1{1, 'e', 18}, kEnter1{1, 13, 28}, kEnter2{2, 13, 28}, kDown1{1, 0, 80}, kUp2{2, 0, 72},
    kRight2{2, 0, 77};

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

// The body of a GET of the path at HOST:PORT, or the status line when it is not 200.
std::string HttpGet(const std::string& at, const std::string& path) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(std::stoi(at.substr(at.rfind(':') + 1))));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval bound{5, 0};
    (void)setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    std::string reply;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::string request = "GET " + path + " HTTP/1.1\r\nHost: " + at + "\r\nConnection: close\r\n\r\n";
        (void)send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        char chunk[4096];
        for (ssize_t n; (n = recv(fd, chunk, sizeof chunk, 0)) > 0;) reply.append(chunk, static_cast<std::size_t>(n));
    }
    close(fd);
    if (reply.rfind("HTTP/1.1 200", 0) != 0) return reply.substr(0, reply.find('\r'));
    return reply.substr(reply.find("\r\n\r\n") + 4);
}

// Two players of the project's own client, and the match they play through the server at an address.
class Players : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("vv-resume-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        clients_.clear();
        if (!HasFailure()) fs::remove_all(dir_);
    }

    // A server of the test's: its log in the test's folder, the matches in the database given, and the options
    // of the fixture's servers after its own.
    std::unique_ptr<Process> Server(const std::string& at, const std::string& database, std::string& listening) {
        std::vector<std::string> args = {SERVER_PATH, "--listen", at,          "--database", database,
                                         "--time",    kNoon,      "--threads", "2"};
        args.insert(args.end(), serverOptions_.begin(), serverOptions_.end());
        auto server = std::make_unique<Process>(dir_, "server" + std::to_string(++starts_), std::move(args));
        listening = server->WaitForLine("event=listening address=", 10s);
        EXPECT_FALSE(listening.empty()) << server->Err();
        return server;
    }

    // The client in a seat of the match at link, or null (with a failure unless quiet).
    std::unique_ptr<net::Client> Seat(const std::string& link, const net::SeatToken& token = {}, bool quiet = false) {
        net::MatchAddress address;
        std::string error;
        auto client = std::make_unique<net::Client>();
        if (!net::ParseMatchAddress(link, address, error) || !client->Connect(address, token, 10s, error)) {
            if (!quiet) ADD_FAILURE() << link << ": " << error;
            return nullptr;
        }
        return client;
    }

    // The players come back with their tokens, as many times as it takes within 30 s: once each has found its
    // connection closed (10 s at most), or with dropped false, those whose connections are closed already. One
    // that has come back by itself stays as it is.
    bool Back(const std::string& link, bool dropped = true) {
        const auto itself = [](const net::Client& client) { return client.Open() && client.Returns() > 0; };
        for (auto& client : clients_) {
            const auto deadline = std::chrono::steady_clock::now() + 10s;
            while (dropped && client && client->Open() && !itself(*client) &&
                   std::chrono::steady_clock::now() < deadline)
                client->Poll(10ms);
        }
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        for (int i = 0; i < 2; ++i) {
            if ((!dropped && clients_[i]->Open()) || itself(*clients_[i])) continue;
            clients_[i].reset();
            while (!clients_[i] && std::chrono::steady_clock::now() < deadline) {
                clients_[i] = Seat(link, tokens_[i], true);
                if (!clients_[i]) std::this_thread::sleep_for(100ms);
            }
            if (!clients_[i]) return false;
        }
        return true;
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

    // Plays the match through the server at the address, the fault (if any) after its sixth key (and after the
    // keys it sends itself), and the players coming back after it; the two players' screens where the results
    // wait, or none once the fault says the match is not to go on.
    std::vector<net::ScreenCopy> Play(const std::string& at, const std::function<bool()>& fault = {},
                                      std::size_t sentByFault = 0) {
        const std::vector<Key> keys = Match();
        clients_.clear();
        clients_.push_back(Seat("ws://" + at + "/"));
        if (!clients_[0]) return {};
        room_ = net::RoomText(clients_[0]->WelcomeMessage().room);
        const std::string link = "http://" + at + "/?room=" + room_;
        clients_.push_back(Seat(link));
        if (!clients_[1]) return {};
        tokens_[0] = clients_[0]->WelcomeMessage().token;
        tokens_[1] = clients_[1]->WelcomeMessage().token;
        // The maker may have been sent to where the room's connections go.
        const auto settle = std::chrono::steady_clock::now() + 500ms;
        while (clients_[0]->Open() && std::chrono::steady_clock::now() < settle) clients_[0]->Poll(10ms);
        if (!clients_[0]->Open() && !Back(link, false)) return {};
        const std::size_t at6 = 6;
        if (!Type(keys, 0, at6)) {
            ADD_FAILURE() << "the keys before the fault";
            return {};
        }
        if (fault) {
            if (!fault()) return {};
            if (!Back(link)) {
                ADD_FAILURE() << "the players could not come back";
                return {};
            }
        }
        if (!Type(keys, at6 + sentByFault, keys.size())) {
            ADD_FAILURE() << "the keys after the fault";
            return {};
        }
        if (!Until([&] { return clients_[0]->WaitingForMe() && clients_[1]->WaitingForMe(); })) return {};
        return {clients_[0]->Screen(), clients_[1]->Screen()};
    }

    // A headless runner in one seat of the match at url, typing the keys, its shots in a folder of its name.
    std::unique_ptr<Process> Runner(const std::string& name, const std::string& url, const std::string& keys) {
        fs::create_directories(dir_ / name);
        return std::make_unique<Process>(
            dir_, name,
            std::vector<std::string>{RUNNER_PATH, "--online", url, "--keys", keys, "--shots", (dir_ / name).string()});
    }

    // Waits until the database (an SQLite file or a postgresql:// URI) holds n keys of the room; false after 15 s.
    static bool UntilStored(const std::string& database, const std::string& room, int n) {
        const std::string query = "SELECT count(*) FROM match_keys WHERE room = '" + room + "'";
        const std::string command = database.rfind("postgresql://", 0) == 0
                                        ? "psql '" + database + "' -tAc \"" + query + "\" 2>&1"
                                        : "sqlite3 -readonly " + database + " \"" + query + "\" 2>&1";
        const auto deadline = std::chrono::steady_clock::now() + 15s;
        for (std::string said; std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(10ms)) {
            std::FILE* answer = popen(command.c_str(), "r");
            char line[256] = "";
            if (answer == nullptr) return false;
            said = std::fgets(line, sizeof line, answer) != nullptr ? line : "";
            pclose(answer);
            if (said.find_first_not_of("0123456789\n") != std::string::npos) {
                ADD_FAILURE() << command << ": " << said;
                return false;
            }
            if (!said.empty() && std::stoi(said) >= n) return true;
        }
        ADD_FAILURE() << "fewer than " << n << " keys of " << room << " stored";
        return false;
    }

    // The players' match typed by two runners, each only its own seat's keys: the maker's Enter leaves the title
    // before the joiner comes, and the fault strikes once six keys are stored, while the joiner waits a second
    // before its next. Both runners come back by themselves (once each after the fault) and end, 0, on the results
    // screen of the same keys at one keyboard: seat 1 once its answer to "Paina ENTER" has brought it, seat 2 a while
    // after its last mark.
    void RunnersPlay(const std::string& at, const std::string& database, const std::function<bool()>& fault) {
        std::string mover, other;
        SplitTurns(testing_support::FirstMoverWins(), mover, other);
        const std::size_t third = mover.find(' ', mover.find("Right"));
        const std::string seats[2] = {"Enter " + other + "Enter",
                                      mover.substr(0, third) + " wait:1000" + mover.substr(third) + "wait:3000"};
        std::unique_ptr<Process> runners[2];
        runners[0] = Runner("maker", "ws://" + at + "/", seats[0]);
        const std::string link = runners[0]->WaitForLine("room: ", 10s);
        ASSERT_NE(link.find("room="), std::string::npos) << runners[0]->Err();
        room_ = link.substr(link.find("room=") + 5);
        ASSERT_TRUE(UntilStored(database, room_, 1));
        runners[1] = Runner("joiner", link, seats[1]);
        ASSERT_TRUE(UntilStored(database, room_, 6));
        // What they said before it: the maker may have come back once already, when its match moved to the
        // server its room's connections go to.
        const std::size_t said[2] = {runners[0]->Err().size(), runners[1]->Err().size()};
        ASSERT_TRUE(fault());
        Process offline(dir_, "offline",
                        {RUNNER_PATH, "--keys", "Enter " + testing_support::FirstMoverWins() + " Enter", "--time",
                         kNoon, "--shots", (dir_ / "offline").string()});
        offline.Wait(30s);
        for (int seat = 1; seat <= 2; ++seat) {
            Process& runner = *runners[seat - 1];
            const char* name = seat == 1 ? "maker" : "joiner";
            EXPECT_EQ(runner.Wait(60s), 0) << name << ": " << runner.Err();
            EXPECT_TRUE(SameResultsScreen(LastShot(dir_ / name), LastShot(dir_ / "offline"))) << name;
            const std::string since = runner.Err().substr(said[seat - 1]);
            EXPECT_TRUE(since.find("reconnecting") != std::string::npos &&
                        since.find("reconnecting") == since.rfind("reconnecting"))
                << name << ": " << runner.Err();
            EXPECT_NE(since.find("back in seat " + std::to_string(seat) + " after "), std::string::npos)
                << name << ": " << runner.Err();
        }
    }

    // Kills the server and every match process it started.
    static void KillWithMatches(std::unique_ptr<Process>& server) {
        const auto matches = testing_support::Children(server->Pid());
        kill(server->Pid(), SIGKILL);
        for (const auto& [pid, state] : matches) kill(pid, SIGKILL);
        server->Wait(5s);
        server.reset();
    }

    fs::path dir_;
    std::vector<std::string> serverOptions_;
    int starts_ = 0;
    std::vector<std::unique_ptr<net::Client>> clients_;
    net::SeatToken tokens_[2]{};
    std::string room_;
};

// One server on an SQLite file of the test's folder, started again on the same address after a fault.
class Resume : public Players {
  protected:
    void SetUp() override {
        Players::SetUp();
        database_ = (dir_ / "matches.db").string();
        server_ = Server("127.0.0.1:0", database_, listening_);
    }
    void TearDown() override {
        if (server_) {
            kill(server_->Pid(), SIGTERM);
            EXPECT_EQ(server_->Wait(5s), 0) << server_->Err();
        }
        Players::TearDown();
    }

    // Kills the server with its match processes and starts it again on the same file and address; whether it is
    // listening there.
    bool Restarted() {
        KillWithMatches(server_);
        std::string again;
        server_ = Server(listening_, database_, again);
        return again == listening_;
    }

    // How many keys and clicks the server has passed on to its matches, as its /metrics says; -1 if it does not.
    long KeysHad() {
        const std::string metrics = HttpGet(listening_, "/metrics");
        const std::string name = "\nviivaruutu_keys_total ";
        const std::size_t at = metrics.find(name);
        return at == std::string::npos ? -1 : std::stol(metrics.substr(at + name.size()));
    }

    // Plays the match with its seventh key in flight at the fault: the match's process is stopped, and the key's
    // player sends it until the server has had it; the fault may kill the stopped process, kept in stopped_. The
    // players keep their seats, and so the keys the game has not taken, and come back by themselves.
    std::vector<net::ScreenCopy> PlayWithKeyInFlight(const std::function<bool()>& fault) {
        const auto before = testing_support::Children(server_->Pid());
        return Play(
            listening_,
            [&] {
                stopped_.clear();
                for (const auto& [pid, state] : testing_support::Children(server_->Pid())) {
                    if (std::none_of(before.begin(), before.end(), [&](const auto& b) { return b.first == pid; }))
                        stopped_.push_back(pid);
                }
                const Key key = Match()[6];
                net::Client& client = *clients_[key.seat - 1];
                if (stopped_.size() != 1 || !Until([&] { return client.WaitingForMe(); })) {
                    ADD_FAILURE() << stopped_.size() << " new match processes, or the game waits for no key";
                    return false;
                }
                for (auto& player : clients_) player->KeepSeat(30s);
                kill(stopped_[0], SIGSTOP);
                const long had = KeysHad();
                client.SendKey(key.character, key.scan);
                if (had < 0 || !Until([&] { return KeysHad() > had; })) {
                    ADD_FAILURE() << "the server did not have the key";
                    return false;
                }
                if (!fault()) return false;
                if (!Until([&] {
                        return std::all_of(clients_.begin(), clients_.end(), [](const auto& player) {
                            return player->Returns() > 0 && !player->Reconnecting();
                        });
                    })) {
                    ADD_FAILURE() << "the players did not come back by themselves";
                    return false;
                }
                return true;
            },
            1);
    }

    std::string database_;
    std::unique_ptr<Process> server_;
    std::string listening_;
    std::vector<int> stopped_;
};

TEST_F(Resume, AMatchEndsOnTheSameScreenWhateverKilledItsProcesses) {
    const auto clean = Play(listening_);
    ASSERT_EQ(clean.size(), 2u);
    EXPECT_TRUE(SameResults(clean[0], clean[1]));
    const std::string cleanRoom = room_;
    // The clean match ends at the question, and its replay link plays it in the runner to the same results.
    EXPECT_TRUE(Type({kNo1}, 0, 1) || !clients_[0]->Open());
    EXPECT_FALSE(server_->WaitForLine("event=match_ended room=" + cleanRoom.substr(0, 8) + " reason=\"game over\"", 10s)
                     .empty());
    const std::string script = HttpGet(listening_, "/replay/" + cleanRoom);
    ASSERT_EQ(script.rfind("time:12:00:00.00\n", 0), 0u) << script;
    EXPECT_EQ(std::count(script.begin(), script.end(), '\n'), 1 + 24);
    fs::create_directories(dir_ / "replay");
    // Up to the question, whose answer would end the run on the farewell.
    Process replay(dir_, "replay",
                   {RUNNER_PATH, "--keys", script.substr(0, script.rfind('\n', script.size() - 2) + 1), "--shots",
                    (dir_ / "replay").string()});
    // It runs out of keys at the question: 3.
    EXPECT_EQ(replay.Wait(60s), 3) << replay.Err();
    EXPECT_TRUE(SameResultsScreen(LastShot(dir_ / "replay"), AsShot(clean[0])));
    // Another room: the clean one's code with its last digit changed.
    const std::string otherRoom = cleanRoom.substr(0, 15) + (cleanRoom[15] == '0' ? "1" : "0");
    EXPECT_EQ(HttpGet(listening_, "/replay/" + otherRoom).rfind("HTTP/1.1 404", 0), 0u);
    const auto serverKilled = Play(listening_, [&] { return Restarted(); });
    ASSERT_EQ(serverKilled.size(), 2u) << server_->Err();
    EXPECT_TRUE(SameResults(serverKilled[0], clean[0]) && SameResults(serverKilled[1], clean[1]));
    EXPECT_EQ(Events(server_->Err(), {"event=match_resumed", "keys=6"}), 1) << server_->Err();

    const auto processKilled = Play(listening_, [&] {
        for (const auto& [pid, state] : testing_support::Children(server_->Pid())) kill(pid, SIGKILL);
        return true;
    });
    ASSERT_EQ(processKilled.size(), 2u) << server_->Err();
    EXPECT_TRUE(SameResults(processKilled[0], clean[0]) && SameResults(processKilled[1], clean[1]));
    // Both matches lost their processes: the one before is at its question still.
    EXPECT_EQ(Events(server_->Err(), {"event=match_process_lost"}), 2) << server_->Err();
    EXPECT_EQ(Events(server_->Err(), {"event=match_resumed", "keys=6"}), 2) << server_->Err();

    // A key passed on to the match process but not yet taken by its game when kill -9 hits: a server that lost only
    // the process gives the key to the new one itself, and tells its player it had it, so that it is not sent
    // twice; a server started again knows only the log, and its player sends the key again. The key is seat 2's
    // fourth.
    const auto keyInFlight = PlayWithKeyInFlight([&] { return kill(stopped_[0], SIGKILL) == 0; });
    ASSERT_EQ(keyInFlight.size(), 2u) << server_->Err();
    EXPECT_TRUE(SameResults(keyInFlight[0], clean[0]) && SameResults(keyInFlight[1], clean[1]));
    EXPECT_EQ(clients_[1]->WelcomeMessage().lastKey, 4u);
    EXPECT_EQ(Events(server_->Err(), {"event=match_resumed", "keys=6", "resent=1"}), 1) << server_->Err();
    const auto keyInFlightServerKilled = PlayWithKeyInFlight([&] { return Restarted(); });
    ASSERT_EQ(keyInFlightServerKilled.size(), 2u) << server_->Err();
    EXPECT_TRUE(SameResults(keyInFlightServerKilled[0], clean[0]) && SameResults(keyInFlightServerKilled[1], clean[1]));
    EXPECT_EQ(clients_[1]->WelcomeMessage().lastKey, 3u);
}

// Two runner processes, each typing only its own seat's keys, through a server whose processes kill -9 hits in
// the middle of their match: the server is started again on the same file and address, and both runners come
// back by themselves and finish as without the fault.
TEST_F(Resume, TwoRunnersFinishTheirMatchAfterItsServerIsKilled) {
    ASSERT_NO_FATAL_FAILURE(RunnersPlay(listening_, database_, [&] { return Restarted(); }));
    EXPECT_EQ(Events(server_->Err(), {"event=match_resumed", "keys=6"}), 1) << server_->Err();
}

TEST_F(Resume, AKeyInTheMillisecondOfTheOneBeforeStillReplays) {
    // A match of the load generator's, stored as it was killed: its last key, seat 1's, came in the same
    // millisecond as seat 2's Enter before it, once the game had read that one and drawn the mark. A replay
    // types the two at once; the match must still be resumed, not ended as one that does not replay.
    kill(server_->Pid(), SIGTERM);
    ASSERT_EQ(server_->Wait(5s), 0) << server_->Err();
    const std::string room = "9aec798f8b927d4b";
    // Seat 1's token is sixteen bytes of 1; the store keeps its SHA-256.
    net::SeatToken token;
    token.fill(1);
    std::ofstream sql(dir_ / "match.sql");
    sql << "BEGIN;\nINSERT INTO matches (room, time_of_day, version, made, seat1) VALUES ('" << room
        << "', '13:07:50.92', 'test', 0, 'cc8cd41cef907c4d216069122c4b89936211361f9050a717a1e37ad1862e952f');\n";
    std::ifstream stored(STORED_MATCH);
    int n = 0;
    for (std::string check, seat, sequence, step;
         stored >> check >> seat >> sequence && std::getline(stored >> std::ws, step);) {
        sql << "INSERT INTO match_keys VALUES ('" << room << "', " << ++n << ", " << seat << ", " << sequence << ", '"
            << step << "', " << std::stoul(check, nullptr, 16) << ");\n";
    }
    sql << "COMMIT;\n";
    sql.close();
    ASSERT_EQ(n, 357);
    ASSERT_EQ(std::system(("sqlite3 " + database_ + " < " + (dir_ / "match.sql").string()).c_str()), 0);
    std::string again;
    server_ = Server(listening_, database_, again);
    ASSERT_EQ(again, listening_);
    clients_.push_back(Seat("ws://" + listening_ + "/ws/" + room, token));
    ASSERT_TRUE(clients_[0]);
    // A picture comes once the replay is over.
    EXPECT_TRUE(Until([&] { return clients_[0]->Pictures() > 0; })) << server_->Err();
    EXPECT_EQ(clients_[0]->Acknowledged(), 178u);
    EXPECT_EQ(Events(server_->Err(), {"event=match_ended"}), 0) << server_->Err();
}

TEST_F(Resume, ALogThatNoLongerReplaysEndsTheMatchWithTheReason) {
    EXPECT_TRUE(Play(listening_, [&] {
                    KillWithMatches(server_);
                    // The third key met another screen than the one stored with it.
                    EXPECT_EQ(std::system(("sqlite3 " + database_ +
                                           " 'UPDATE match_keys SET screen = (screen + 1) % 4294967296 WHERE n = 3'")
                                              .c_str()),
                              0);
                    std::string again;
                    server_ = Server(listening_, database_, again);
                    return false;
                }).empty());
    // The match is replayed as the server starts, and ends there: a player coming back finds it over.
    EXPECT_FALSE(server_->WaitForLine("reason=\"the stored match does not replay on this version\"", 10s).empty())
        << server_->Err();
    net::MatchAddress address;
    std::string error;
    ASSERT_TRUE(net::ParseMatchAddress("ws://" + listening_ + "/ws/" + room_, address, error));
    net::Client back;
    EXPECT_FALSE(back.Connect(address, tokens_[0], 10s, error));
    EXPECT_NE(error.find("no such room"), std::string::npos) << error;
}

// Three servers on a database of their own in one PostgreSQL behind HAProxy, which the test starts with a
// configuration of its own: each room's connections go by a consistent hash of their path to one server. The
// servers' lease is short, so that a match whose server is lost is taken over sooner than by default.
class Servers : public Players {
  protected:
    static void TearDownTestSuite() { postgres_.reset(); }
    void SetUp() override {
        Players::SetUp();
        if (!TempPostgres::Available()) GTEST_SKIP() << "PostgreSQL is not installed in " << TempPostgres::kBinaries;
        if (access("/usr/sbin/haproxy", X_OK) != 0) GTEST_SKIP() << "HAProxy is not installed in /usr/sbin";
        if (!postgres_) postgres_ = std::make_unique<TempPostgres>();
        ASSERT_TRUE(postgres_->Running()) << "PostgreSQL did not start, see " << postgres_->SetupLog();
        static int databases = 0;
        const std::string name = "matches" + std::to_string(++databases);
        ASSERT_TRUE(postgres_->Create(name));
        database_ = postgres_->Uri(name);
        serverOptions_ = {"--lease", std::to_string(kLease.count())};
        std::string config =
            "defaults\n  mode http\n  timeout connect 2s\n  timeout client 60s\n  timeout server 60s\n"
            "  timeout tunnel 60s\n  option redispatch\n  retries 3\n"
            "frontend f\n  bind 127.0.0.1:" +
            std::to_string(FreePort()) +
            "\n"
            "  acl room path_beg /ws/\n  use_backend rooms if room\n  default_backend anywhere\n";
        std::string servers;
        for (int i = 0; i < 3; ++i) {
            std::string at;
            servers_.push_back(Server("127.0.0.1:0", database_, at));
            ASSERT_FALSE(at.empty());
            servers += "  server s" + std::to_string(i) + " " + at + "\n";
        }
        for (const char* backend :
             {"rooms\n  balance uri\n  hash-type consistent\n", "anywhere\n  balance leastconn\n"}) {
            config += std::string("backend ") + backend +
                      "  option httpchk GET /healthz\n  default-server check inter 200ms fall 1 rise 1\n" + servers;
        }
        std::ofstream(dir_ / "haproxy.cfg") << config;
        listening_ =
            config.substr(config.find("bind ") + 5, config.find('\n', config.find("bind ")) - config.find("bind ") - 5);
        haproxy_ = std::make_unique<Process>(
            dir_, "haproxy",
            std::vector<std::string>{"/usr/sbin/haproxy", "-db", "-f", (dir_ / "haproxy.cfg").string()});
        // Up once it answers the page's address through a server.
        for (int i = 0; i < 100 && !Answers(); ++i) std::this_thread::sleep_for(50ms);
        ASSERT_TRUE(Answers()) << haproxy_->Err();
    }
    void TearDown() override {
        haproxy_.reset();
        for (auto& server : servers_) {
            if (!server) continue;
            kill(server->Pid(), SIGTERM);
            EXPECT_EQ(server->Wait(5s), 0) << server->Err();
        }
        servers_.clear();
        Players::TearDown();
    }

    static int FreePort() {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        (void)bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        (void)getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
        close(fd);
        return ntohs(address.sin_port);
    }

    bool Answers() {
        net::MatchAddress address;
        std::string error;
        return net::ParseMatchAddress("ws://" + listening_ + "/ws/0000000000000000", address, error) &&
               !net::Client().Connect(address, {}, 2s, error) && error.find("no such room") != std::string::npos;
    }

    // The server that runs the room's match: the one that seated its second player. Kills it (and its match
    // processes), and returns its number; the number of servers when none runs it.
    std::size_t KillOwner(const std::string& room) {
        for (std::size_t i = 0; i < servers_.size(); ++i) {
            if (servers_[i] &&
                Events(servers_[i]->Err(), {"event=seat_joined", "room=" + room.substr(0, 8), "seat=2"}) > 0) {
                KillWithMatches(servers_[i]);
                return i;
            }
        }
        ADD_FAILURE() << "no server runs the match";
        return servers_.size();
    }

    // How many of the servers still running made the match again from its six keys.
    int Resumers() const {
        int resumers = 0;
        for (const auto& server : servers_) {
            if (server) resumers += Events(server->Err(), {"event=match_resumed", "keys=6"});
        }
        return resumers;
    }

    static constexpr std::chrono::seconds kLease{2};
    static inline std::unique_ptr<TempPostgres> postgres_;  // one for the test program: its start is the slow part
    std::string database_;
    std::vector<std::unique_ptr<Process>> servers_;
    std::unique_ptr<Process> haproxy_;
    std::string listening_;
};

TEST_F(Servers, AMatchWhoseServerIsKilledFinishesThroughAnother) {
    const auto clean = Play(listening_);
    ASSERT_EQ(clean.size(), 2u);
    const auto resumed = Play(listening_, [&] { return KillOwner(room_) < servers_.size(); });
    ASSERT_EQ(resumed.size(), 2u);
    EXPECT_TRUE(SameResults(resumed[0], clean[0]) && SameResults(resumed[1], clean[1]));
    EXPECT_EQ(Resumers(), 1);
}

// Two runner processes the same way: kill -9 of the server that runs their match, and both finish through
// another, each back in its seat by itself once the lost server's lease has run out, sooner than the default's.
TEST_F(Servers, TwoRunnersFinishThroughAnotherServerWhenTheirsIsKilled) {
    ASSERT_NO_FATAL_FAILURE(RunnersPlay(listening_, database_, [&] { return KillOwner(room_) < servers_.size(); }));
    EXPECT_EQ(Resumers(), 1);
    for (const char* name : {"maker", "joiner"}) {
        const std::string back = testing_support::Slurp(dir_ / (std::string(name) + ".err"));
        const std::size_t after = back.find(" after ", back.rfind("back in seat "));
        ASSERT_NE(after, std::string::npos) << name << ": " << back;
        EXPECT_LT(std::stoi(back.substr(after + 7)), 6000) << name << ": " << back;
    }
}

}  // namespace
