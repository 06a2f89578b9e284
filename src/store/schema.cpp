// The tables, and the steps that bring a database of an older version up to date: each step is written once,
// in SQL that SQLite and PostgreSQL both read, and a database records the number of the last step it took.
#include <array>

#include "store/backend.h"

namespace store {
namespace {

// Step N+1 turns a database of version N into one of version N+1. Steps are only ever added at the end.
constexpr std::array kSteps = {
    // 1: the matches, and their keys in the order the game saw them. Times are seconds since 1970; a token
    // is kept as its SHA-256; owner and lease_until say which server runs the match, and until when.
    R"(CREATE TABLE matches (
         room TEXT PRIMARY KEY,
         time_of_day TEXT NOT NULL,
         version TEXT NOT NULL,
         made BIGINT NOT NULL,
         seat1 TEXT,
         seat2 TEXT,
         left1 INTEGER NOT NULL DEFAULT 0,
         left2 INTEGER NOT NULL DEFAULT 0,
         owner TEXT,
         lease_until BIGINT NOT NULL DEFAULT 0,
         finished BIGINT,
         result TEXT);
       CREATE INDEX matches_finished ON matches (finished);
       CREATE TABLE match_keys (
         room TEXT NOT NULL,
         n INTEGER NOT NULL,
         seat INTEGER NOT NULL,
         sequence BIGINT NOT NULL,
         step TEXT NOT NULL,
         screen BIGINT NOT NULL,
         PRIMARY KEY (room, n));)",
    // 2: the server that asks the owner to hand a match over to it, since the players' connections reach it.
    "ALTER TABLE matches ADD COLUMN wanted_by TEXT",
};

}  // namespace

bool Migrate(Backend& db, std::string& error) {
    std::string why;
    std::vector<Row> rows;
    const bool ok = db.Script(db.BeginWriting(), why) &&
                    db.Script("CREATE TABLE IF NOT EXISTS viivaruutu_schema (version INTEGER NOT NULL)", why) &&
                    db.Run("SELECT version FROM viivaruutu_schema", {}, &rows, why);
    if (!ok) {
        (void)db.Script("ROLLBACK", why);
        error = "cannot set up the database: " + why;
        return false;
    }
    std::int64_t version = rows.empty() || rows[0].empty() ? 0 : Number(rows[0][0]);
    if (version > static_cast<std::int64_t>(kSteps.size())) {
        (void)db.Script("ROLLBACK", why);
        error = "the database was made by a newer version (schema " + std::to_string(version) + ", this one knows " +
                std::to_string(kSteps.size()) + ")";
        return false;
    }
    bool done = true;
    for (; done && version < static_cast<std::int64_t>(kSteps.size()); ++version) {
        done = db.Script(kSteps[static_cast<std::size_t>(version)], why);
    }
    if (done) {
        done = db.Run(rows.empty() ? "INSERT INTO viivaruutu_schema (version) VALUES ($1)"
                                   : "UPDATE viivaruutu_schema SET version = $1",
                      {version}, nullptr, why) &&
               db.Script("COMMIT", why);
    }
    if (!done) {
        std::string ignored;
        (void)db.Script("ROLLBACK", ignored);
        error = "cannot set up the database: " + why;
    }
    return done;
}

}  // namespace store
