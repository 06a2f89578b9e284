// PostgreSQL through libpq: one connection, used by the store's one thread; parameters go as text, which the
// server reads by the column they meet.
#include <libpq-fe.h>

#include "store/backend.h"

namespace store {
namespace {

// libpq's messages end in a newline and may run on over several lines: the first line says it.
std::string FirstLine(const char* message) {
    std::string line = message != nullptr ? message : "";
    const std::size_t end = line.find('\n');
    if (end != std::string::npos) line.resize(end);
    return line.empty() ? "the connection failed" : line;
}

class Postgres final : public Backend {
  public:
    explicit Postgres(PGconn* connection) : connection_(connection) {
        // Notices ("already exists, skipping") are not errors and not the log's business.
        PQsetNoticeProcessor(
            connection_, [](void*, const char*) {}, nullptr);
    }
    ~Postgres() override { PQfinish(connection_); }

    bool Run(const std::string& sql, const std::vector<Value>& parameters, std::vector<Row>* rows,
             std::string& error) override {
        // A connection the server dropped is made again before a statement, never within a transaction's.
        if (PQstatus(connection_) == CONNECTION_BAD) PQreset(connection_);
        std::vector<std::string> texts(parameters.size());
        std::vector<const char*> values(parameters.size(), nullptr);
        for (std::size_t i = 0; i < parameters.size(); ++i) {
            if (const auto* number = std::get_if<std::int64_t>(&parameters[i])) {
                texts[i] = std::to_string(*number);
                values[i] = texts[i].c_str();
            } else if (const auto* text = std::get_if<std::string>(&parameters[i])) {
                values[i] = text->c_str();
            }
        }
        PGresult* result = PQexecParams(connection_, sql.c_str(), static_cast<int>(values.size()), nullptr,
                                        values.data(), nullptr, nullptr, 0);
        const ExecStatusType status = PQresultStatus(result);
        const bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
        if (!ok) {
            error = FirstLine(result != nullptr ? PQresultErrorMessage(result) : PQerrorMessage(connection_));
        } else {
            const char* changed = PQcmdTuples(result);
            changed_ = changed != nullptr && *changed != '\0' ? std::stoll(changed) : 0;
            if (rows != nullptr) {
                for (int r = 0; r < PQntuples(result); ++r) {
                    Row row;
                    for (int c = 0; c < PQnfields(result); ++c) {
                        if (PQgetisnull(result, r, c)) {
                            row.emplace_back();
                        } else {
                            row.emplace_back(std::string(PQgetvalue(result, r, c),
                                                         static_cast<std::size_t>(PQgetlength(result, r, c))));
                        }
                    }
                    rows->push_back(std::move(row));
                }
            }
        }
        PQclear(result);
        return ok;
    }

    std::int64_t Changed() override { return changed_; }

    bool Script(const std::string& sql, std::string& error) override {
        if (PQstatus(connection_) == CONNECTION_BAD) PQreset(connection_);
        PGresult* result = PQexec(connection_, sql.c_str());
        const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK || PQresultStatus(result) == PGRES_TUPLES_OK;
        if (!ok) error = FirstLine(result != nullptr ? PQresultErrorMessage(result) : PQerrorMessage(connection_));
        PQclear(result);
        return ok;
    }

    const char* Name() const override { return "PostgreSQL"; }

    // The servers that share the database may start together: one migrates, the others wait for it.
    const char* BeginWriting() const override { return "BEGIN; SELECT pg_advisory_xact_lock(1448498738)"; }

  private:
    PGconn* connection_;
    std::int64_t changed_ = 0;
};

}  // namespace

std::unique_ptr<Backend> OpenPostgres(const std::string& uri, std::string& error) {
    PGconn* connection = PQconnectdb(uri.c_str());
    if (connection == nullptr || PQstatus(connection) != CONNECTION_OK) {
        error = "cannot connect to the database: " +
                FirstLine(connection != nullptr ? PQerrorMessage(connection) : nullptr);
        PQfinish(connection);
        return nullptr;
    }
    return std::make_unique<Postgres>(connection);
}

}  // namespace store
