// The store's thread and its operations, in SQL that both databases read.
#include "store/store.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <pthread.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "store/backend.h"

namespace store {

// One job on the store's thread: its statements, and what it tells the caller once they are committed. A job
// may run twice (alone, when the group it was in failed), so it starts from nothing each time.
struct Job {
    // Runs between the group's BEGIN and COMMIT, so it issues no transaction bounds of its own;
    // returning false rolls back every job in the group.
    std::function<bool(Backend& db, std::string& error)> run;
    // Called once per job, after its commit or after its lone retry failed; an empty error means
    // the changes hold.
    std::function<void(const std::string& error)> finish;
};

// The mutex guards jobs and stopping only. Statements go through db without it: Open uses db
// before the thread starts, the thread alone while it runs, and the destructor closes it after the
// join.
struct Store::Queue {
    std::unique_ptr<Backend> db;
    // Stays -1 for PostgreSQL, which takes no file lock.
    int lock = -1;  // an SQLite file's lock, held while this server uses it
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> jobs;
    bool stopping = false;
    std::thread thread;

    void Add(Job job) {
        {
            const std::lock_guard hold(mutex);
            jobs.push_back(std::move(job));
        }
        // Notified after the mutex is let go, so that the woken thread does not at once block on
        // it.
        wake.notify_one();
    }

    // Runs the jobs in one transaction; false when any of them or the commit failed, and nothing of them holds.
    bool RunGroup(std::deque<Job>& group, std::string& error) {
        bool ok = db->Script(db->BeginWriting(), error);
        // Stops at the first job that fails; what the earlier ones changed is undone by the
        // rollback below.
        for (std::size_t i = 0; ok && i < group.size(); ++i) ok = group[i].run(*db, error);
        if (ok) ok = db->Script("COMMIT", error);
        if (!ok) {
            // The rollback gets its own string, so that its message cannot replace the reason the
            // group failed.
            std::string ignored;
            (void)db->Script("ROLLBACK", ignored);
        }
        return ok;
    }

    void Work() {
        for (;;) {
            std::deque<Job> group;
            {
                std::unique_lock hold(mutex);
                // The condition is checked again on every wake, so a spurious wake or one whose
                // jobs were already taken does no harm.
                wake.wait(hold, [this] { return stopping || !jobs.empty(); });
                // Woken with no jobs means stopping. Jobs still queued at that moment are run
                // first, which is how closing the store loses none of them.
                if (jobs.empty()) return;
                // Takes the whole backlog and frees the mutex before the database is touched. If
                // three keys arrive during one commit, they share the next one, and their callers
                // never wait on the database to queue them.
                group.swap(jobs);
            }
            std::string error;
            if (RunGroup(group, error)) {
                // The mutex is not held here, so a completion may queue further operations. It
                // does hold up the next group for as long as it takes.
                for (Job& job : group) job.finish({});
                continue;
            }
            // One job's failure is its own: each is tried alone, so that the others still hold.
            for (Job& job : group) {
                // With jobs A, B and C where B fails, the group's rollback undid A too and C never
                // ran; now A and C each commit in a transaction of their own and B alone reports
                // its error.
                std::deque<Job> alone;
                alone.push_back(std::move(job));
                std::string why;
                const bool ok = RunGroup(alone, why);
                // An empty error would read as success, so a failure without a message is given
                // one.
                alone.front().finish(ok ? std::string() : (why.empty() ? "the database failed" : why));
            }
        }
    }
};

std::string HashToken(std::span<const std::uint8_t> token) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    (void)EVP_Digest(token.data(), token.size(), digest, &size, EVP_sha256(), nullptr);
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < size; ++i) {
        // High half of the byte first: 0xA7 becomes "a7", and SHA-256's 32 bytes become 64
        // characters.
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 15];
    }
    return text;
}

// Wall-clock time, because the values are stored and compared after a restart and between servers,
// where a steady clock's count would mean nothing.
std::int64_t UnixNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::unique_ptr<Store> Store::Open(const std::string& where, std::string& error) {
    std::unique_ptr<Store> store(new Store());
    store->queue_ = std::make_unique<Queue>();
    Queue& queue = *store->queue_;
    if (where.starts_with("postgresql://") || where.starts_with("postgres://")) {
        store->shared_ = true;
        queue.db = OpenPostgres(where, error);
    } else {
        // Two servers on one file would each resume the other's matches.
        queue.lock = ::open((where + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        // LOCK_NB makes a second server fail at once instead of waiting. The lock belongs to the
        // open descriptor and not to the file's existence, so a .lock file left by a killed server
        // does not block the next start.
        if (queue.lock < 0 || ::flock(queue.lock, LOCK_EX | LOCK_NB) != 0) {
            error = queue.lock < 0 ? "cannot open the database " + where + ": cannot make its lock file"
                                   : "the database " + where + " is in use by another server";
            if (queue.lock >= 0) ::close(queue.lock);
            queue.lock = -1;
            return nullptr;
        }
        queue.db = OpenSqlite(where, error);
    }
    if (!queue.db || !Migrate(*queue.db, error)) {
        if (queue.lock >= 0) ::close(queue.lock);
        return nullptr;
    }
    // Started last: opening and migrating have used the connection on the caller's thread, and
    // from here on statements run on the store's.
    store->Start();
    return store;
}

void Store::Start() {
    // The bare pointer holds because the destructor joins this thread before the queue is freed.
    queue_->thread = std::thread([q = queue_.get()] {
        // Named, so that the writer's share of the server's CPU can be read apart (top -H, /proc/PID/task).
        (void)pthread_setname_np(pthread_self(), "store");
        q->Work();
    });
}

Store::~Store() {
    if (!queue_) return;
    {
        const std::lock_guard hold(queue_->mutex);
        // Set under the mutex, so that the change cannot fall between the thread's check and its
        // wait and leave it asleep for good.
        queue_->stopping = true;
    }
    queue_->wake.notify_one();
    // Waits until the queue is drained. Completions are still called meanwhile, so what they refer
    // to must outlive this call. There is no thread to join when Open failed before starting it.
    if (queue_->thread.joinable()) queue_->thread.join();
    // The database is closed before the lock is let go, so that another server cannot enter while
    // this one still has the file open.
    queue_->db.reset();
    if (queue_->lock >= 0) ::close(queue_->lock);
}

const char* Store::Kind() const { return queue_->db->Name(); }

namespace {

// A job of one statement whose only answer is whether it held.
Job Statement(std::string sql, std::vector<Value> parameters, Done done) {
    // The statement and its parameters are kept and passed by reference, not moved out, since a
    // second run needs them again. A statement that matches no row still counts as held.
    return {[sql = std::move(sql), parameters = std::move(parameters)](Backend& db, std::string& error) {
                return db.Run(sql, parameters, nullptr, error);
            },
            std::move(done)};
}

// A column's name cannot be a parameter, so it is built into the SQL; any seat but 2 gives 1, so
// only these two endings can occur.
std::string SeatColumn(const char* name, int seat) { return name + std::to_string(seat == 2 ? 2 : 1); }

}  // namespace

void Store::Create(const MatchInfo& info, const std::string& owner, std::int64_t leaseUntil, Done done) {
    queue_->Add(
        Statement("INSERT INTO matches (room, time_of_day, version, made, owner, lease_until) "
                  "VALUES ($1, $2, $3, $4, $5, $6)",
                  {info.room, info.timeOfDay, info.version, UnixNow(), owner, leaseUntil}, std::move(done)));
}

void Store::SeatTaken(const std::string& room, int seat, const std::string& tokenHash, Done done) {
    queue_->Add(Statement("UPDATE matches SET " + SeatColumn("seat", seat) + " = $2 WHERE room = $1", {room, tokenHash},
                          std::move(done)));
}

void Store::SeatLeft(const std::string& room, int seat, Done done) {
    queue_->Add(
        Statement("UPDATE matches SET " + SeatColumn("left", seat) + " = 1 WHERE room = $1", {room}, std::move(done)));
}

// The key (room, n) is unique, so a repeated index is refused with an error instead of replacing
// the first entry.
void Store::Append(const std::string& room, const KeyEntry& key, Done done) {
    queue_->Add(
        Statement("INSERT INTO match_keys (room, n, seat, sequence, step, screen) "
                  "VALUES ($1, $2, $3, $4, $5, $6)",
                  {room, std::int64_t{key.index}, std::int64_t{key.seat}, std::int64_t{key.sequence}, key.step,
                   std::int64_t{key.check}},
                  std::move(done)));
}

// A finished time that is not NULL is what takes the match out of Claim, Renew, Want, Wanted and
// Unfinished, and what lets Expire find it.
void Store::Finish(const std::string& room, const std::string& result, Done done) {
    queue_->Add(Statement("UPDATE matches SET finished = $2, result = $3, owner = NULL WHERE room = $1",
                          {room, UnixNow(), result}, std::move(done)));
}

void Store::Claim(const std::string& room, const std::string& owner, std::int64_t now, std::int64_t leaseUntil,
                  std::function<void(bool claimed, const std::string& error)> done) {
    auto claimed = std::make_shared<bool>(false);
    queue_->Add({[=](Backend& db, std::string& error) {
                     // The update is the claim: of two servers asking at once only one finds the row still free.
                     *claimed = false;
                     // With lease_until 1000, another server is refused at now = 1000 and may
                     // claim at 1001; the owner itself may claim at any time. The CASE reads the
                     // owner from before the update, so an owner claiming again keeps a pending
                     // request, while a new owner starts without one.
                     if (!db.Run("UPDATE matches SET owner = $2, lease_until = $3, wanted_by = CASE WHEN owner = $2 "
                                 "THEN wanted_by ELSE NULL END WHERE room = $1 AND finished IS NULL AND (owner IS "
                                 "NULL OR owner = $2 OR lease_until < $4)",
                                 {room, owner, leaseUntil, now}, nullptr, error)) {
                         return false;
                     }
                     *claimed = db.Changed() == 1;
                     // A refused claim changes no row but is no failure: returning false would
                     // roll back the group's other jobs.
                     return true;
                 },
                 [claimed, done = std::move(done)](const std::string& error) { done(*claimed, error); }});
}

// The old lease is not checked, so one that ran out is revived if nobody took the match; a match
// that another server claimed has a different owner and is left alone.
void Store::Renew(const std::string& owner, std::int64_t leaseUntil, Done done) {
    queue_->Add(Statement("UPDATE matches SET lease_until = $2 WHERE owner = $1 AND finished IS NULL",
                          {owner, leaseUntil}, std::move(done)));
}

// One request is kept per match, so a later server's replaces an earlier one's.
void Store::Want(const std::string& room, const std::string& by, Done done) {
    queue_->Add(
        Statement("UPDATE matches SET wanted_by = $2 WHERE room = $1 AND finished IS NULL AND owner IS NOT "
                  "NULL AND owner <> $2",
                  {room, by}, std::move(done)));
}

void Store::Wanted(const std::string& owner,
                   std::function<void(std::vector<std::string> rooms, const std::string& error)> done) {
    Rooms(
        "SELECT room FROM matches WHERE owner = $1 AND finished IS NULL AND wanted_by IS NOT NULL AND wanted_by "
        "<> $1",
        {owner}, std::move(done));
}

// The owner is checked so that a late release, sent after another server took the match over, does
// not free the new owner's claim.
void Store::Release(const std::string& room, const std::string& owner, Done done) {
    queue_->Add(
        Statement("UPDATE matches SET owner = NULL, lease_until = 0, wanted_by = NULL WHERE room = $1 AND "
                  "owner = $2",
                  {room, owner}, std::move(done)));
}

// Includes matches under another server's lease; Claim decides which of them can be taken.
void Store::Unfinished(std::function<void(std::vector<std::string> rooms, const std::string& error)> done) {
    Rooms("SELECT room FROM matches WHERE finished IS NULL ORDER BY made", {}, std::move(done));
}

void Store::Rooms(std::string sql, std::vector<std::string> parameters,
                  std::function<void(std::vector<std::string> rooms, const std::string& error)> done) {
    auto rooms = std::make_shared<std::vector<std::string>>();
    std::vector<Value> values(parameters.begin(), parameters.end());
    queue_->Add({[rooms, sql = std::move(sql), values = std::move(values)](Backend& db, std::string& error) {
                     std::vector<Row> rows;
                     // Emptied first, or a second run would list the rooms of the first again.
                     rooms->clear();
                     if (!db.Run(sql, values, &rows, error)) return false;
                     for (const Row& row : rows) {
                         if (!row.empty() && row[0]) rooms->push_back(*row[0]);
                     }
                     return true;
                 },
                 [rooms, done = std::move(done)](const std::string& error) { done(std::move(*rooms), error); }});
}

void Store::Load(const std::string& room,
                 std::function<void(std::optional<MatchLog> log, const std::string& error)> done) {
    auto log = std::make_shared<std::optional<MatchLog>>();
    queue_->Add({[room, log](Backend& db, std::string& error) {
                     log->reset();
                     std::vector<Row> rows;
                     if (!db.Run("SELECT time_of_day, version, seat1, seat2, left1, left2, finished, result FROM "
                                 "matches WHERE room = $1",
                                 {room}, &rows, error)) {
                         return false;
                     }
                     // An unknown room is a success with an empty log. The 8 and the positions
                     // below follow the SELECT's column list and must change with it.
                     if (rows.empty() || rows[0].size() != 8) return true;
                     const Row& m = rows[0];
                     // Filled apart and handed over only at the end, so that a failed read of the
                     // keys leaves no half-built log.
                     MatchLog found;
                     found.info = {room, m[0].value_or(""), m[1].value_or("")};
                     found.seats[0] = {m[2].value_or(""), Number(m[4]) != 0};
                     found.seats[1] = {m[3].value_or(""), Number(m[5]) != 0};
                     found.finished = m[6].has_value();
                     found.result = m[7].value_or("");
                     // The backends append to rows, so the match's own row must go before the keys
                     // are read.
                     rows.clear();
                     if (!db.Run("SELECT n, seat, sequence, step, screen FROM match_keys WHERE room = $1 ORDER BY n",
                                 {room}, &rows, error)) {
                         return false;
                     }
                     for (const Row& k : rows) {
                         if (k.size() != 5) continue;
                         found.keys.push_back({static_cast<std::uint32_t>(Number(k[0])),
                                               static_cast<std::uint8_t>(Number(k[1])),
                                               static_cast<std::uint32_t>(Number(k[2])), k[3].value_or(""),
                                               static_cast<std::uint32_t>(Number(k[4]))});
                     }
                     *log = std::move(found);
                     return true;
                 },
                 [log, done = std::move(done)](const std::string& error) { done(std::move(*log), error); }});
}

void Store::Expire(std::int64_t finishedBefore,
                   std::function<void(std::int64_t deleted, const std::string& error)> done) {
    auto deleted = std::make_shared<std::int64_t>(0);
    const bool file = !shared_;
    queue_->Add({[finishedBefore, deleted](Backend& db, std::string& error) {
                     // The keys go first, since their subquery needs the matches' rows to find
                     // them. Unfinished matches stay, because NULL < $1 is not true, and so does
                     // one finished exactly at the given time. The count is of matches, as theirs
                     // is the last statement.
                     const bool ok =
                         db.Run(
                             "DELETE FROM match_keys WHERE room IN (SELECT room FROM matches WHERE "
                             "finished < $1)",
                             {finishedBefore}, nullptr, error) &&
                         db.Run("DELETE FROM matches WHERE finished < $1", {finishedBefore}, nullptr, error);
                     *deleted = ok ? db.Changed() : 0;
                     return ok;
                 },
                 [this, file, deleted, done = std::move(done)](const std::string& error) {
                     // The file gives the pages it no longer needs back, so that it is only as large as what it
                     // keeps (PostgreSQL's own vacuum does the same for its tables).
                     if (file && error.empty() && *deleted > 0) {
                         // Runs after the commit, still on the store's thread, so it may use the
                         // connection directly. The deletion already holds, so a failure here is
                         // not reported.
                         std::string ignored;
                         (void)queue_->db->Script("PRAGMA incremental_vacuum", ignored);
                     }
                     done(*deleted, error);
                 }});
}

}  // namespace store
