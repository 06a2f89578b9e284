// Every program's command line as its user meets it: --help, an unknown option and a malformed value each end
// the program at once, --help with its options on standard output and exit code 0, the others with one line on
// standard error that names the culprit and points to --help, and exit code 2.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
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
    bool language = false;               // it takes --language, and its --help is Finnish unless that says en
};

const Program kPrograms[] = {
#ifdef WINDOW_PATH
    {WINDOW_PATH, {"--window", "12x"}, "--window", "12x", true},
#endif
    {RUNNER_PATH, {"--keys", ".", "--time", "25:61:00.00"}, "--time", "25:61:00.00", true},
    {SERVER_PATH, {"--max-matches", "0"}, "--max-matches", "0"},
    {MATCH_PATH, {"--fd", "fd3"}, "--fd", "fd3"},
    {SOAK_PATH, {"--keys", "lots"}, "--keys", "lots"},
    {LOADGEN_PATH, {"--server", "ws://127.0.0.1:1/", "--matches", "-4"}, "--matches", "-4"},
    {BRAIN_PATH, {"--level", "5"}, "--level", "5"},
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
        const Ran help = RunProgram(p.path, p.language ? std::vector<std::string>{"--language", "en", "--help"}
                                                       : std::vector<std::string>{"--help"});
        EXPECT_EQ(help.code, 0);
        EXPECT_EQ(help.err, "");
        EXPECT_NE(help.out.find("Usage: " + name), std::string::npos) << help.out;
        EXPECT_NE(help.out.find(std::string(p.culprit) + " "), std::string::npos) << help.out;
        EXPECT_NE(help.out.find("--version"), std::string::npos) << help.out;
    }
}

// A lease outside 2 s to 10 min is refused by name; one inside is taken, and the next check (a match program that
// is not there) is what ends the run.
TEST(CommandLines, TheServersLeaseIsFromTwoSecondsToTenMinutes) {
    const struct {
        const char* lease;
        bool taken;
    } cases[] = {{"1", false}, {"601", false}, {"6s", false}, {"", false}, {"2", true}, {"600", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lease);
        const Ran ran = RunProgram(SERVER_PATH, {"--lease", c.lease, "--match-program", "/nonexistent/match"});
        EXPECT_EQ(ran.code, 2);
        EXPECT_EQ(ran.err.rfind("viivaruutu-server: --lease: ", 0) == 0, !c.taken) << ran.err;
        EXPECT_EQ(ran.err.find("cannot run the match program") != std::string::npos, c.taken) << ran.err;
        EXPECT_EQ(ran.err.find('\n'), ran.err.size() - 1) << ran.err;
    }
}

// Each line of the English help after the option it describes: "  --name VALUE   what it does".
std::vector<std::string> Descriptions(const std::string& help) {
    std::vector<std::string> found;
    std::istringstream in(help);
    for (std::string line; std::getline(in, line);) {
        const std::size_t gap = line.find("  ", 2);
        if (line.rfind("  -", 0) == 0 && gap != std::string::npos) {
            found.push_back(line.substr(line.find_first_not_of(' ', gap)));
        }
    }
    return found;
}

TEST(CommandLines, HelpInTheProgramsLanguage) {
    // A program that has a language writes its help in Finnish unless told --language en, every line of it.
    for (const Program& p : kPrograms) {
        if (!p.language) continue;
        const std::string name = fs::path(p.path).filename().string();
        SCOPED_TRACE(name);
        const Ran english = RunProgram(p.path, {"--language", "en", "--help"});
        for (const auto& finnishArgs :
             {std::vector<std::string>{"--help"}, std::vector<std::string>{"--language=fi", "--help"}}) {
            const Ran finnish = RunProgram(p.path, finnishArgs);
            EXPECT_EQ(finnish.code, 0);
            EXPECT_NE(finnish.out.find("Käyttö: " + name + " [VALINNAT]"), std::string::npos) << finnish.out;
            EXPECT_NE(finnish.out.find(std::string(p.culprit) + " "), std::string::npos) << finnish.out;
            const std::vector<std::string> lines = Descriptions(english.out);
            EXPECT_GT(lines.size(), 3u) << english.out;
            for (const std::string& line : lines) {
                EXPECT_EQ(finnish.out.find(line), std::string::npos) << "not in Finnish: " << line;
            }
        }
    }
}

}  // namespace
