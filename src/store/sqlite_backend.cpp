// The SQLite file: one connection, used by the store's one thread; WAL, so that a reader never waits for the
// writer. A commit is in the file before the key it holds takes effect, so that a killed server or match loses
// nothing; the WAL is synced to the disk at its checkpoints (synchronous=NORMAL), so that only a power cut
// can take the last moments back, which a commit's own sync would cost every key its wait for the disk.
#include <sqlite3.h>

#include "store/backend.h"

namespace store {
namespace {

// Marks the file as this program's, so that another program's database is never taken for an empty one.
constexpr std::int64_t kApplicationId = 0x56565232;  // "VVR2"

class Sqlite final : public Backend {
  public:
    explicit Sqlite(sqlite3* db) : db_(db) {}
    ~Sqlite() override { sqlite3_close_v2(db_); }

    bool Run(const std::string& sql, const std::vector<Value>& parameters, std::vector<Row>* rows,
             std::string& error) override {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK) {
            error = sqlite3_errmsg(db_);
            return false;
        }
        // $1, $2, ... are named parameters to SQLite: each is bound by its name, wherever it stands.
        for (std::size_t i = 0; i < parameters.size(); ++i) {
            const int at = sqlite3_bind_parameter_index(statement, ("$" + std::to_string(i + 1)).c_str());
            if (at == 0) continue;
            const Value& value = parameters[i];
            if (const auto* number = std::get_if<std::int64_t>(&value)) {
                sqlite3_bind_int64(statement, at, *number);
            } else if (const auto* text = std::get_if<std::string>(&value)) {
                sqlite3_bind_text(statement, at, text->data(), static_cast<int>(text->size()), SQLITE_TRANSIENT);
            } else {
                sqlite3_bind_null(statement, at);
            }
        }
        int step;
        while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
            if (rows == nullptr) continue;
            Row row;
            for (int c = 0; c < sqlite3_column_count(statement); ++c) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
                if (text == nullptr) {
                    row.emplace_back();
                } else {
                    row.emplace_back(std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, c))));
                }
            }
            rows->push_back(std::move(row));
        }
        const bool ok = step == SQLITE_DONE;
        if (!ok) error = sqlite3_errmsg(db_);
        sqlite3_finalize(statement);
        return ok;
    }

    std::int64_t Changed() override { return sqlite3_changes64(db_); }

    bool Script(const std::string& sql, std::string& error) override {
        char* message = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return true;
        error = message != nullptr ? message : sqlite3_errmsg(db_);
        sqlite3_free(message);
        return false;
    }

    const char* Name() const override { return "SQLite"; }

    const char* BeginWriting() const override { return "BEGIN IMMEDIATE"; }

  private:
    sqlite3* db_;
};

std::int64_t Single(Backend& db, const std::string& sql, std::string& error, bool& ok) {
    std::vector<Row> rows;
    ok = db.Run(sql, {}, &rows, error);
    return ok && !rows.empty() && !rows[0].empty() ? Number(rows[0][0]) : 0;
}

}  // namespace

std::unique_ptr<Backend> OpenSqlite(const std::string& path, std::string& error) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        error = "cannot open the database " + path + ": " + (db != nullptr ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close_v2(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, 5000);
    auto backend = std::make_unique<Sqlite>(db);
    bool ok = true;
    std::string why;
    // Reading the file's header is the first thing that fails on a file that is no database at all.
    const std::int64_t tables = Single(*backend, "SELECT count(*) FROM sqlite_master", why, ok);
    const std::int64_t id = ok ? Single(*backend, "PRAGMA application_id", why, ok) : 0;
    if (!ok) {
        error = "cannot open the database " + path + ": " + why;
        return nullptr;
    }
    if (id != kApplicationId && (id != 0 || tables != 0)) {
        error = "the database " + path + " was made by another program";
        return nullptr;
    }
    // A new file: its free pages can be given back, which only a file without tables can be told.
    std::string setup = "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;";
    if (tables == 0)
        setup = "PRAGMA auto_vacuum=INCREMENTAL; PRAGMA application_id=" + std::to_string(kApplicationId) + ";" + setup;
    if (!backend->Script(setup, why)) {
        error = "cannot open the database " + path + ": " + why;
        return nullptr;
    }
    return backend;
}

}  // namespace store
