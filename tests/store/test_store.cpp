// The match logs on both databases: what is written is read back whole, a key that fails leaves the others
// alone, a lease keeps a match with its server until it runs out, old finished matches go, and a file that is
// not this program's database is refused with one line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>

#include "store/store.h"
#include "support/postgres.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempPostgres;

// Waits for an operation's completion and gives its error.
template <class... Answer>
struct Wait {
    // Must stay declared before future, whose initialiser takes its future from this promise. A
    // promise takes one value, so a Wait serves a single completion; a second call would throw.
    std::promise<std::string> promise;
    std::future<std::string> future = promise.get_future();
    // The callback holds a pointer to this Wait, so the Wait must stay at its address until the
    // operation completes. With Wait<> the pack is empty and the callback takes the error alone.
    auto Done() {
        return [this](Answer..., const std::string& error) { promise.set_value(error); };
    }
    // Blocks until the completion has run. It can be asked once, since get() uses the future up.
    std::string Error() { return future.get(); }
};

// Turns an operation that reports through a callback into a blocking call: the lambda passed in
// starts it with the given Done, and the error text comes back, empty on success.
std::string Sync(const std::function<void(store::Done)>& operation) {
    Wait<> wait;
    operation(wait.Done());
    return wait.Error();
}

// Blocks until the log arrives. The error text is dropped, so a test sees just a log or nullopt.
// The lambda may hold found by reference because get() keeps this frame alive until the value is
// set.
std::optional<store::MatchLog> Load(store::Store& db, const std::string& room) {
    std::promise<std::optional<store::MatchLog>> found;
    db.Load(room, [&](std::optional<store::MatchLog> log, const std::string&) { found.set_value(std::move(log)); });
    return found.get_future().get();
}

// Each claim asks for a lease of 5 from the now passed in, so the tests drive time by plain
// numbers: a claim granted at 99 runs to 104.
bool Claim(store::Store& db, const std::string& room, const std::string& owner, std::int64_t now) {
    std::promise<bool> claimed;
    db.Claim(room, owner, now, now + 5, [&](bool yes, const std::string&) { claimed.set_value(yes); });
    return claimed.get_future().get();
}

std::vector<std::string> Wanted(store::Store& db, const std::string& owner) {
    std::promise<std::vector<std::string>> rooms;
    db.Wanted(owner, [&](std::vector<std::string> r, const std::string&) { rooms.set_value(std::move(r)); });
    return rooms.get_future().get();
}

std::vector<std::string> Unfinished(store::Store& db) {
    std::promise<std::vector<std::string>> rooms;
    db.Unfinished([&](std::vector<std::string> r, const std::string&) { rooms.set_value(std::move(r)); });
    return rooms.get_future().get();
}

// Derives each field from the index, so that a key read back can be compared with a freshly made
// one. Key(1) has sequence 11, step "wait:100 Right" and check 0xdeadbeee. Sequence differs from
// index so that a mix-up of the two would show, and check keeps its top bit set for small indexes.
store::KeyEntry Key(std::uint32_t index, std::uint8_t seat = 1) {
    return {index, seat, index + 10, "wait:" + std::to_string(index * 100) + " Right", 0xdeadbeef - index};
}

// One PostgreSQL for the whole program (the store tests run as one ctest test), a database for each test.
TempPostgres* postgres = nullptr;

class StoreTest : public ::testing::TestWithParam<const char*> {
  protected:
    // Gives the test an empty database of the kind its parameter names and opens it. A skip or a
    // failed assertion here keeps the test body from running.
    void SetUp() override {
        if (std::string(GetParam()) == "PostgreSQL") {
            if (!TempPostgres::Available())
                GTEST_SKIP() << "PostgreSQL is not installed in " << TempPostgres::kBinaries;
            // Started by the first test that needs it and kept for the later ones; main deletes
            // it. A server that failed to start is kept too, so later tests fail at the next line
            // instead of trying again.
            if (postgres == nullptr) postgres = new TempPostgres();
            ASSERT_TRUE(postgres->Running()) << "PostgreSQL did not start, see " << postgres->SetupLog();
            // The counter lives across tests, so within one process the names run t<pid>_0,
            // t<pid>_1 and so on, and no test meets another's rows.
            static std::atomic<int> made{0};
            const std::string name = "t" + std::to_string(getpid()) + "_" + std::to_string(made++);
            ASSERT_TRUE(postgres->Create(name));
            where_ = postgres->Uri(name);
        } else {
            dir_ = fs::temp_directory_path() / ("vv-store-" + std::to_string(getpid()) + "-" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
            fs::remove_all(dir_);
            // The name of a parameterised test ends in "/SQLite", so dir_ is two folders deep, and
            // both levels may have to be made.
            fs::create_directories(dir_);
            where_ = (dir_ / "matches.db").string();
        }
        Open();
    }
    // Runs after a skipped or failed SetUp as well, when db_ may be null and dir_ empty. The store
    // is closed before its folder is removed. The PostgreSQL databases are not dropped one by one;
    // they go with the server's folder.
    void TearDown() override {
        db_.reset();
        if (!dir_.empty()) fs::remove_all(dir_);
    }
    // Opens where_, or opens it again in the middle of a test. The old store has to be closed
    // first, because a database file still in use is refused to a second opener.
    void Open() {
        db_.reset();
        std::string error;
        db_ = store::Store::Open(where_, error);
        ASSERT_TRUE(db_) << error;
    }
    // Creates a match whose owner holds a lease to 100. The assertion sits in a helper, so a
    // failure returns from Make but not from the test that called it.
    void Make(const std::string& room, const std::string& owner = "a") {
        ASSERT_EQ(Sync([&](store::Done d) {
                      db_->Create(
                          {
                              room,
                              "12:34:56.78",
                              "2.0",
                          },
                          owner, 100, d);
                  }),
                  "");
    }

    // Set for SQLite alone; while it is empty, TearDown has no folder to remove.
    fs::path dir_;
    std::string where_;
    std::unique_ptr<store::Store> db_;
};

TEST_P(StoreTest, AMatchIsReadBackWholeAfterTheStoreIsOpenedAgain) {
    Make("00112233aabbccdd");
    const std::uint8_t token[16] = {1, 2, 3};
    const std::string hash = store::HashToken(token);
    // Seats are numbered from 1 here, but the loaded log's seats array counts from 0: seat 2 is
    // read back as seats[1].
    EXPECT_EQ(Sync([&](store::Done d) { db_->SeatTaken("00112233aabbccdd", 2, hash, d); }), "");
    EXPECT_EQ(Sync([&](store::Done d) { db_->SeatLeft("00112233aabbccdd", 2, d); }), "");
    // Appended without waiting, as the server does: they are committed in groups, in order.
    std::vector<Wait<>> waits(50);
    // The seats alternate: i = 0 appends Key(1, 1), i = 1 appends Key(2, 2). The vector of waits
    // got its full size beforehand, because growing it would move the Waits that the callbacks
    // point to.
    for (std::uint32_t i = 0; i < waits.size(); ++i)
        db_->Append("00112233aabbccdd", Key(i + 1, i % 2 + 1), waits[i].Done());
    // Every append must have completed before the store is closed and opened again below.
    for (auto& wait : waits) EXPECT_EQ(wait.Error(), "");
    Open();

    const auto log = Load(*db_, "00112233aabbccdd");
    ASSERT_TRUE(log);
    EXPECT_EQ(log->info.timeOfDay, "12:34:56.78");
    EXPECT_EQ(log->info.version, "2.0");
    // Nobody took seat 1, and its hash reads back as an empty string.
    EXPECT_EQ(log->seats[0].tokenHash, "");
    EXPECT_EQ(log->seats[1].tokenHash, hash);
    EXPECT_TRUE(log->seats[1].left);
    EXPECT_FALSE(log->seats[0].left);
    ASSERT_EQ(log->keys.size(), 50u);
    for (std::uint32_t i = 0; i < 50; ++i) {
        const store::KeyEntry want = Key(i + 1, i % 2 + 1);
        EXPECT_EQ(log->keys[i].index, want.index);
        EXPECT_EQ(log->keys[i].seat, want.seat);
        EXPECT_EQ(log->keys[i].sequence, want.sequence);
        EXPECT_EQ(log->keys[i].step, want.step);
        EXPECT_EQ(log->keys[i].check, want.check);  // all 32 bits, the top one among them
    }
    EXPECT_FALSE(log->finished);
    EXPECT_EQ(Unfinished(*db_), std::vector<std::string>{"00112233aabbccdd"});

    EXPECT_EQ(Sync([&](store::Done d) { db_->Finish("00112233aabbccdd", "game over (exit 0)", d); }), "");
    EXPECT_TRUE(Unfinished(*db_).empty());
    const auto finished = Load(*db_, "00112233aabbccdd");
    ASSERT_TRUE(finished);
    EXPECT_TRUE(finished->finished);
    EXPECT_EQ(finished->result, "game over (exit 0)");
    // Finishing marks the match but keeps its keys; it is expiry that removes them.
    EXPECT_EQ(finished->keys.size(), 50u);
    EXPECT_FALSE(Load(*db_, "ffffffffffffffff"));
}

TEST_P(StoreTest, AKeyThatCannotBeWrittenFailsAloneInItsGroup) {
    Make("0000000000000001");
    std::vector<Wait<>> waits(5);
    // The third repeats the first's place in the log; the ones around it are queued in the same instant.
    const std::uint32_t indexes[5] = {1, 2, 1, 3, 4};
    // Queues all five before waiting for the first, so that good and bad keys can fall into one
    // group. If the failure of the third undid the whole group, the keys around it would report
    // errors too.
    for (int i = 0; i < 5; ++i) db_->Append("0000000000000001", Key(indexes[i]), waits[i].Done());
    for (int i = 0; i < 5; ++i) {
        const std::string error = waits[i].Error();
        if (i == 2) {
            EXPECT_NE(error, "");
            EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        } else {
            EXPECT_EQ(error, "") << i;
        }
    }
    const auto log = Load(*db_, "0000000000000001");
    ASSERT_TRUE(log);
    // Of the indexes 1, 2, 1, 3, 4 the repeated 1 is refused, which leaves 1, 2, 3, 4, and so
    // keys[3] has index 4.
    ASSERT_EQ(log->keys.size(), 4u);
    EXPECT_EQ(log->keys[0].step, Key(1).step);
    EXPECT_EQ(log->keys[3].index, 4u);
}

TEST_P(StoreTest, ALeaseKeepsTheMatchWithItsOwnerUntilItRunsOut) {
    Make("0000000000000002", "a");  // a's lease runs to 100
    EXPECT_FALSE(Claim(*db_, "0000000000000002", "b", 99));
    EXPECT_TRUE(Claim(*db_, "0000000000000002", "a", 99));  // its own, renewed: to 104
    EXPECT_FALSE(Claim(*db_, "0000000000000002", "b", 103));
    EXPECT_TRUE(Claim(*db_, "0000000000000002", "b", 105));  // a is gone
    // b's claim at 105 runs to 110, so a is refused at 106.
    EXPECT_FALSE(Claim(*db_, "0000000000000002", "a", 106));
    // Renew names an owner and no room: b's lease now runs to 1000, which is why a is still
    // refused at 999.
    EXPECT_EQ(Sync([&](store::Done d) { db_->Renew("b", 1000, d); }), "");
    EXPECT_FALSE(Claim(*db_, "0000000000000002", "a", 999));
    // a asks for it; b is told, hands it over, and a takes it at once, its lease or not.
    EXPECT_TRUE(Wanted(*db_, "b").empty());
    EXPECT_EQ(Sync([&](store::Done d) { db_->Want("0000000000000002", "a", d); }), "");
    // Wanted lists the matches an owner holds and another asks for, so the request shows up for b
    // and not for a, who made it.
    EXPECT_TRUE(Wanted(*db_, "a").empty());
    EXPECT_EQ(Wanted(*db_, "b"), std::vector<std::string>{"0000000000000002"});
    EXPECT_TRUE(Claim(*db_, "0000000000000002", "b", 999));  // b's own claim keeps the request
    EXPECT_EQ(Wanted(*db_, "b"), std::vector<std::string>{"0000000000000002"});
    EXPECT_EQ(Sync([&](store::Done d) { db_->Release("0000000000000002", "a", d); }), "");  // not a's to give
    // The release by a reported no error but changed nothing, and having asked for the match does
    // not by itself let a claim it.
    EXPECT_FALSE(Claim(*db_, "0000000000000002", "a", 999));
    EXPECT_EQ(Sync([&](store::Done d) { db_->Release("0000000000000002", "b", d); }), "");
    EXPECT_TRUE(Claim(*db_, "0000000000000002", "a", 999));
    // a's successful claim has cleared the request, so neither owner sees it any more.
    EXPECT_TRUE(Wanted(*db_, "b").empty());
    EXPECT_TRUE(Wanted(*db_, "a").empty());
    // a's claim at 999 ran to 1004, so at 1005 the match is free for b.
    EXPECT_TRUE(Claim(*db_, "0000000000000002", "b", 1005));
    EXPECT_EQ(Sync([&](store::Done d) { db_->Finish("0000000000000002", "over", d); }), "");
    // b's lease from 1005 ended at 1010, long before 2000, so it is the finish and not a lease
    // that refuses a.
    EXPECT_FALSE(Claim(*db_, "0000000000000002", "a", 2000));  // a finished match runs nowhere
    EXPECT_FALSE(Claim(*db_, "ffffffffffffffff", "a", 2000));
}

TEST_P(StoreTest, OnlyFinishedMatchesOlderThanTheLimitExpire) {
    Make("0000000000000003");
    Make("0000000000000004");
    Make("0000000000000005");
    EXPECT_EQ(Sync([&](store::Done d) { db_->Append("0000000000000003", Key(1), d); }), "");
    EXPECT_EQ(Sync([&](store::Done d) { db_->Append("0000000000000005", Key(1), d); }), "");
    EXPECT_EQ(Sync([&](store::Done d) { db_->Finish("0000000000000003", "over", d); }), "");
    EXPECT_EQ(Sync([&](store::Done d) { db_->Finish("0000000000000004", "over", d); }), "");
    std::promise<std::int64_t> none;
    // The limit is compared with the time of finishing. Both matches finished a moment ago, later
    // than a minute before now, so none goes.
    db_->Expire(store::UnixNow() - 60, [&](std::int64_t n, const std::string&) { none.set_value(n); });
    EXPECT_EQ(none.get_future().get(), 0);
    std::promise<std::int64_t> two;
    // A limit a minute ahead makes both finished matches old enough without any waiting. Room 5 is
    // unfinished and stays, whatever the limit.
    db_->Expire(store::UnixNow() + 60, [&](std::int64_t n, const std::string&) { two.set_value(n); });
    EXPECT_EQ(two.get_future().get(), 2);
    EXPECT_FALSE(Load(*db_, "0000000000000003"));
    EXPECT_FALSE(Load(*db_, "0000000000000004"));
    const auto playing = Load(*db_, "0000000000000005");
    ASSERT_TRUE(playing);
    EXPECT_EQ(playing->keys.size(), 1u);
    // The keys of the expired match went with it: its room may be made again with a log of its own.
    Make("0000000000000003");
    const auto again = Load(*db_, "0000000000000003");
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->keys.empty());
}

// The parameter does two jobs: SetUp compares it with "PostgreSQL" and takes any other value as
// SQLite, and the lambda makes it the suffix of the test's name, where googletest allows only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Databases, StoreTest, ::testing::Values("SQLite", "PostgreSQL"),
                         [](const auto& info) { return std::string(info.param); });

// Checks against the well-known SHA-256 test value for "abc", written as 64 lowercase hex digits.
// Stored hashes are compared as text, so a change of case or format would no longer match those
// already kept.
TEST(StoreFile, SeatTokensAreKeptAsTheirSha256) {
    const std::uint8_t abc[] = {'a', 'b', 'c'};
    EXPECT_EQ(store::HashToken(abc), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// A file of the first version is brought up to date with what it holds.
TEST(StoreFile, AnOlderDatabaseIsBroughtUpToDate) {
    const fs::path dir = fs::temp_directory_path() / ("vv-store-older-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string path = (dir / "old.db").string();
    // Builds the old file with the sqlite3 command, which must be on the path. The SQL stands in
    // double quotes for the shell, so it uses only single quotes itself. This matches table has an
    // owner and a lease but no column for who asks for a match, and b's lease ends far in the
    // future.
    ASSERT_EQ(
        std::system(("sqlite3 " + path +
                     " \"PRAGMA application_id=1448497714; CREATE TABLE viivaruutu_schema (version INTEGER);"
                     " INSERT INTO viivaruutu_schema VALUES (1); CREATE TABLE matches (room TEXT PRIMARY KEY,"
                     " time_of_day TEXT NOT NULL, version TEXT NOT NULL, made BIGINT NOT NULL, seat1 TEXT,"
                     " seat2 TEXT, left1 INTEGER NOT NULL DEFAULT 0, left2 INTEGER NOT NULL DEFAULT 0, owner TEXT,"
                     " lease_until BIGINT NOT NULL DEFAULT 0, finished BIGINT, result TEXT); CREATE TABLE"
                     " match_keys (room TEXT NOT NULL, n INTEGER NOT NULL, seat INTEGER NOT NULL, sequence BIGINT"
                     " NOT NULL, step TEXT NOT NULL, screen BIGINT NOT NULL, PRIMARY KEY (room, n));"
                     " INSERT INTO matches (room, time_of_day, version, made, owner, lease_until) VALUES"
                     " ('00000000000000aa', '12:00:00.00', '2.0', 1, 'b', 9999999999);\"")
                        .c_str()),
        0);
    std::string error;
    auto db = store::Store::Open(path, error);
    ASSERT_TRUE(db) << error;
    // Needs a place to keep the request, which the old tables lack, so it succeeds only if opening
    // has added one. The calls after it show that the row's owner and time of day survived.
    EXPECT_EQ(Sync([&](store::Done d) { db->Want("00000000000000aa", "a", d); }), "");
    EXPECT_EQ(Wanted(*db, "b"), std::vector<std::string>{"00000000000000aa"});
    const auto log = Load(*db, "00000000000000aa");
    ASSERT_TRUE(log);
    EXPECT_EQ(log->info.timeOfDay, "12:00:00.00");
    db.reset();
    fs::remove_all(dir);
}

// Whatever the file holds, opening it gives one line of reason, never a crash, and leaves it as it was.
TEST(StoreFile, AFileThatIsNotThisProgramsDatabaseIsRefusedWithOneLine) {
    const fs::path dir = fs::temp_directory_path() / ("vv-store-hostile-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The temporary stream is closed at the end of its statement, so the bytes are in the file
    // before the path is returned.
    const auto write = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return (dir / name).string();
    };
    // Makes a real SQLite file by running the SQL through the shell in double quotes, so the SQL
    // must not contain any.
    const auto sqlite = [&](const std::string& name, const std::string& sql) {
        const std::string path = (dir / name).string();
        EXPECT_EQ(std::system(("sqlite3 " + path + " \"" + sql + "\"").c_str()), 0);
        return path;
    };
    // A genuine database made by the store itself. It lends its header to the torn file below and
    // serves the two-servers check at the end.
    std::string ours = (dir / "ours.db").string();
    {
        std::string error;
        ASSERT_TRUE(store::Store::Open(ours, error)) << error;
    }
    std::string header(4096, '\0');
    {
        std::ifstream in(ours, std::ios::binary);
        // An SQLite file header is 100 bytes long; the rest of the buffer stays zero and is cut
        // off below.
        in.read(header.data(), 100);
    }
    // 100 header bytes and 3996 of filler make 4096. The file passes a look at its header and
    // fails only once its pages are read.
    std::string torn = header.substr(0, 100) + std::string(3996, '\xa5');  // a good header over garbage pages
    // Pairs a file with a fragment its error must contain, which ties each refusal to its own
    // reason. The files are written while this array is being initialised.
    struct Case {
        std::string path;
        const char* says;
    } cases[] = {
        {write("noise.db", std::string(8192, '\x5a')), "not a database"},
        {write("text.db", "SQLite format 3 but not really\n"), "not a database"},
        {write("torn.db", torn), "cannot"},
        {sqlite("other.db", "CREATE TABLE notes (t TEXT);"), "another program"},
        {sqlite("newer.db",
                "PRAGMA application_id=1448497714; CREATE TABLE viivaruutu_schema (version INTEGER);"
                " INSERT INTO viivaruutu_schema VALUES (99);"),
         "newer version"},
        {sqlite("foreign.db",
                "PRAGMA application_id=1448497714; CREATE TABLE viivaruutu_schema (version TEXT);"
                " INSERT INTO viivaruutu_schema VALUES ('x'); CREATE TABLE matches (room TEXT);"),
         "cannot set up"},
        {(dir / "missing" / "x.db").string(), "cannot open"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(store::Store::Open(c.path, error)) << c.path;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.path << ": " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
    // A file in use by one server is refused to a second.
    std::string error;
    // Held open on purpose while the second open is tried. Once it is reset the same file opens
    // again, so the refusal lasts only as long as the first store does.
    auto first = store::Store::Open(ours, error);
    ASSERT_TRUE(first) << error;
    EXPECT_FALSE(store::Store::Open(ours, error));
    EXPECT_NE(error.find("in use by another server"), std::string::npos) << error;
    first.reset();
    EXPECT_TRUE(store::Store::Open(ours, error)) << error;
    fs::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The result is kept so that the server can be stopped before returning. Nothing else deletes
    // the shared pointer's object, and its destructor is what stops PostgreSQL and removes its
    // folder. If no test started one, the pointer is null and delete does nothing.
    const int code = RUN_ALL_TESTS();
    delete postgres;
    return code;
}
