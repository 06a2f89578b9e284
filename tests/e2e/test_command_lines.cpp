// Every program's command line as its user meets it: --help, an unknown option and a malformed value each end
// the program at once, --help with its options on standard output and exit code 0, the others with one line on
// standard error that names the culprit and points to --help, and exit code 2.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/processes.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Process;

struct Program {
    const char* path;
    std::vector<std::string> malformed;  // arguments with one malformed value
    const char* culprit;                 // what the error names first: the option
    const char* value;                   // and the value it refused
};

const Program kPrograms[] = {
#ifdef WINDOW_PATH
    {WINDOW_PATH, {"--window", "12x"}, "--window", "12x"},
#endif
    {RUNNER_PATH, {"--keys", ".", "--time", "25:61:00.00"}, "--time", "25:61:00.00"},
    {SERVER_PATH, {"--max-matches", "0"}, "--max-matches", "0"},
    {MATCH_PATH, {"--fd", "fd3"}, "--fd", "fd3"},
    {SOAK_PATH, {"--keys", "lots"}, "--keys", "lots"},
    {LOADGEN_PATH, {"--server", "ws://127.0.0.1:1/", "--matches", "-4"}, "--matches", "-4"},
    {BRAIN_PATH, {"--level", "4"}, "--level", "4"},
};

struct Ran {
    int code;
    std::string out, err;
};

// Runs a program to its end, which none of these runs should be long in coming.
Ran RunProgram(const std::string& path, const std::vector<std::string>& args) {
    const fs::path dir = fs::temp_directory_path() / ("vv-command-line-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::vector<std::string> argv = {path};
    argv.insert(argv.end(), args.begin(), args.end());
    Ran ran{Process::kRunning, "", ""};
    {
        Process program(dir, "program", argv);
        if (program.Started()) ran.code = program.Wait(std::chrono::seconds(20));
        ran.out = program.Out();
        ran.err = program.Err();
    }
    fs::remove_all(dir);
    return ran;
}

TEST(CommandLines, RefusalsAreOneLineWithTheHint) {
    for (const Program& p : kPrograms) {
        const std::string name = fs::path(p.path).filename().string();
        const std::string hint = " (" + name + " --help lists the options)\n";
        SCOPED_TRACE(name);

        const Ran bogus = RunProgram(p.path, {"--bogus"});
        EXPECT_EQ(bogus.code, 2);
        EXPECT_EQ(bogus.err, name + ": unknown option --bogus" + hint);
        EXPECT_EQ(bogus.out, "");

        const Ran malformed = RunProgram(p.path, p.malformed);
        EXPECT_EQ(malformed.code, 2);
        EXPECT_EQ(malformed.err.rfind(name + ": " + p.culprit + ": ", 0), 0u) << malformed.err;
        EXPECT_NE(malformed.err.find("'" + std::string(p.value) + "'"), std::string::npos) << malformed.err;
        EXPECT_TRUE(malformed.err.ends_with(hint)) << malformed.err;
        EXPECT_EQ(malformed.err.find('\n'), malformed.err.size() - 1) << malformed.err;
        EXPECT_EQ(malformed.out, "");
    }
}

TEST(CommandLines, HelpListsTheOptions) {
    for (const Program& p : kPrograms) {
        const std::string name = fs::path(p.path).filename().string();
        SCOPED_TRACE(name);
        const Ran help = RunProgram(p.path, {"--help"});
        EXPECT_EQ(help.code, 0);
        EXPECT_EQ(help.err, "");
        EXPECT_NE(help.out.find("Usage: " + name), std::string::npos) << help.out;
        EXPECT_NE(help.out.find(std::string(p.culprit) + " "), std::string::npos) << help.out;
        EXPECT_NE(help.out.find("--version"), std::string::npos) << help.out;
    }
}

}  // namespace
