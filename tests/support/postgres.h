// Test helper: a PostgreSQL of its own in a temporary folder, started with the system's initdb and pg_ctl and
// reached through a Unix socket in that folder, so that nothing listens on a port. A test run as root runs it
// as nobody, since PostgreSQL refuses to run as root.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace testing_support {

class TempPostgres {
  public:
    // Where the binaries are; a test is skipped with this named when they are missing.
    static constexpr const char* kBinaries = "/usr/lib/postgresql/15/bin";

    static bool Available() { return std::filesystem::exists(std::filesystem::path(kBinaries) / "pg_ctl"); }

    TempPostgres() {
        char name[] = "/tmp/vv-postgres-XXXXXX";
        if (mkdtemp(name) == nullptr) return;
        dir_ = name;
        std::string as;
        user_ = "postgres";
        if (geteuid() == 0) {
            as = "setpriv --reuid=nobody --regid=nogroup --clear-groups ";
            (void)std::system(("chown nobody:nogroup " + dir_).c_str());
        }
        const std::string bin = kBinaries;
        const std::string quiet = " >>" + dir_ + "/setup.log 2>&1";
        ok_ = std::system(
                  (as + bin + "/initdb -N -A trust -U " + user_ + " -E UTF8 -D " + dir_ + "/data" + quiet).c_str()) ==
                  0 &&
              std::system((as + bin + "/pg_ctl -w -t 30 -D " + dir_ + "/data -l " + dir_ +
                           "/server.log -o \"-c listen_addresses='' -k " + dir_ + " -c fsync=off\" start" + quiet)
                              .c_str()) == 0;
        stop_ = as + bin + "/pg_ctl -w -m immediate -D " + dir_ + "/data stop >/dev/null 2>&1";
    }
    ~TempPostgres() {
        if (!dir_.empty()) {
            if (ok_) (void)std::system(stop_.c_str());
            std::error_code ignored;
            std::filesystem::remove_all(dir_, ignored);
        }
    }
    TempPostgres(const TempPostgres&) = delete;
    TempPostgres& operator=(const TempPostgres&) = delete;

    // Whether it started; the log says why not.
    bool Running() const { return ok_; }
    std::string SetupLog() const { return dir_ + "/setup.log"; }
    // The URI of a database that a fresh name makes: each test may take one of its own.
    std::string Uri(const std::string& database = "postgres") const {
        return "postgresql://" + user_ + "@/" + database + "?host=" + dir_;
    }
    // Makes a database of the name.
    bool Create(const std::string& database) const {
        return std::system((std::string(kBinaries) + "/createdb -h " + dir_ + " -U " + user_ + " " + database +
                            " >/dev/null 2>&1")
                               .c_str()) == 0;
    }

  private:
    std::string dir_;
    std::string user_;
    std::string stop_;
    bool ok_ = false;
};

}  // namespace testing_support
