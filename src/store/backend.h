// What the store asks of a database: statements with numbered parameters ($1, $2, ... in order of first use),
// rows of text back, and transactions. The SQLite file and PostgreSQL each give it; the statements and the
// schema are written once, in the subset both speak.
#pragma once

#include <charconv>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace store {

// A parameter: a number, a text, or NULL.
using Value = std::variant<std::monostate, std::int64_t, std::string>;

// A row of a result: each column as text, or nothing for NULL.
using Row = std::vector<std::optional<std::string>>;

// A column read as a number; 0 for NULL or for text that is not one (a database is outside input too).
inline std::int64_t Number(const std::optional<std::string>& column) {
    std::int64_t n = 0;
    if (column) (void)std::from_chars(column->data(), column->data() + column->size(), n);
    return n;
}

class Backend {
  public:
    virtual ~Backend() = default;
    // Runs one statement; its rows go into rows when given. False with a one-line reason in error.
    virtual bool Run(const std::string& sql, const std::vector<Value>& parameters, std::vector<Row>* rows,
                     std::string& error) = 0;
    // Rows the last statement changed.
    virtual std::int64_t Changed() = 0;
    // Runs statements with no parameters, one after the other (the schema's, a transaction's bounds).
    virtual bool Script(const std::string& sql, std::string& error) = 0;
    // The name for the log and the errors: "SQLite" or "PostgreSQL".
    virtual const char* Name() const = 0;
    // The statement that starts a transaction which no other writer can enter until it ends.
    virtual const char* BeginWriting() const = 0;
};

// Makes the tables, or brings those of an older version up to date; refuses a newer version's.
bool Migrate(Backend& db, std::string& error);

// Opens an SQLite file (made if missing, in WAL mode), refusing one another program made.
std::unique_ptr<Backend> OpenSqlite(const std::string& path, std::string& error);

// Connects to PostgreSQL by a postgresql:// URI.
std::unique_ptr<Backend> OpenPostgres(const std::string& uri, std::string& error);

}  // namespace store
