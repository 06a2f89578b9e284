// The headless runner as a program: its exit codes, its console output, and its shots against expected pictures.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "formats/png_file.h"
#include "support/scripts.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using testing_support::FirstMoverWins;
using testing_support::SecondMoverWins;

struct RunResult {
    int code;
    std::string out, err;
};

std::string Slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Runs the runner with arguments, standard output and error captured in files.
RunResult RunRunner(const std::vector<std::string>& args) {
    const fs::path dir = fs::temp_directory_path() / ("vv-run-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string outPath = (dir / "out").string(), errPath = (dir / "err").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    std::string program = RUNNER_PATH;
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    int status = 0;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
        return {-1, "", "spawn failed"};
    waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    RunResult r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(outPath), Slurp(errPath)};
    fs::remove_all(dir);
    return r;
}

std::string LastLine(const std::string& text) {
    std::string t = text;
    while (!t.empty() && t.back() == '\n') t.pop_back();
    const std::size_t nl = t.rfind('\n');
    return nl == std::string::npos ? t : t.substr(nl + 1);
}

int Tokens(const std::string& script) {
    std::istringstream in(script);
    std::string token;
    int n = 0;
    while (in >> token) ++n;
    return n;
}

fs::path ShotsDir(const std::string& name) {
    const fs::path dir = fs::temp_directory_path() / ("vv-shots-" + name + "-" + std::to_string(getpid()));
    fs::remove_all(dir);
    return dir;
}

// Compares a shot with its expected picture; says where the first difference is.
::testing::AssertionResult SamePicture(const fs::path& shot, const fs::path& expected) {
    std::vector<std::uint8_t> a, b;
    int aw = 0, ah = 0, bw = 0, bh = 0;
    if (!formats::ReadPng(shot.c_str(), a, aw, ah)) return ::testing::AssertionFailure() << "cannot read " << shot;
    if (!formats::ReadPng(expected.c_str(), b, bw, bh))
        return ::testing::AssertionFailure() << "cannot read " << expected;
    if (aw != bw || ah != bh) return ::testing::AssertionFailure() << shot << " has another size";
    int differing = 0, first = -1;
    for (int i = 0; i < aw * ah; ++i) {
        if (a[i * 3] != b[i * 3] || a[i * 3 + 1] != b[i * 3 + 1] || a[i * 3 + 2] != b[i * 3 + 2]) {
            if (first < 0) first = i;
            ++differing;
        }
    }
    if (differing == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << shot << " differs from " << expected << " in " << differing
                                         << " pixels, first at (" << first % aw << ", " << first / aw << ")";
}

// Checks a run's shots against a folder of expected pictures, picture for picture.
void ExpectShots(const fs::path& shots, const std::string& expectedSet, int count) {
    const fs::path expected = fs::path(EXPECTED_DIR) / expectedSet;
    for (int i = 1; i <= count; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%04d.png", i);
        EXPECT_TRUE(SamePicture(shots / name, expected / name));
    }
    char extra[16];
    std::snprintf(extra, sizeof extra, "%04d.png", count + 1);
    EXPECT_FALSE(fs::exists(shots / extra)) << "more shots than expected";
}

// The runner's arguments for each language, and the folder of its expected pictures.
struct LanguageCase {
    std::vector<std::string> args;
    std::string suffix;  // of the expected pictures' folder
    const char *yes, *no;
};
const LanguageCase kLanguages[] = {{{}, "", "K", "e"}, {{"--language", "en"}, "-en", "Y", "n"}};

std::vector<std::string> With(const LanguageCase& language, std::vector<std::string> args) {
    args.insert(args.begin(), language.args.begin(), language.args.end());
    return args;
}

TEST(Runner, FirstMoveShotsMatchTheExpectedPictures) {
    // The title ends at any key: a character, a key of 0 and a scan code, a control character.
    for (const LanguageCase& language : kLanguages) {
        for (const char* title : {".", "F1", "Del", "Alt+X", "Backspace"}) {
            const fs::path shots = ShotsDir("first-move");
            const RunResult r = RunRunner(
                With(language, {"--keys", std::string(title) + " Right Enter Esc Esc", "--shots", shots.string()}));
            EXPECT_EQ(r.code, 0) << r.err;
            EXPECT_EQ(LastLine(r.err).rfind("frames: ", 0), 0u) << r.err;
            // The title, the board, the cursor moved, the mark placed, the results, and the last picture.
            SCOPED_TRACE(std::string(title) + language.suffix);
            ExpectShots(shots, "first-move" + language.suffix, 6);
            fs::remove_all(shots);
        }
    }
}

// The farewell as the runner writes it, in its colours, with the flag.
std::string Farewell(const std::string& greeting, const std::string& credits, const std::string& slogan) {
    const std::string W = "\x1b[97m", G = "\x1b[37m", B = "\x1b[94m", block = "\u2588";
    auto blocks = [&](int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += block;
        return s;
    };
    return "\n" + W + "Viivaruutu 2\n\n" + G + greeting + "\n\n" + W + credits + "\n\n" + B + slogan + "\n\n" + W +
           blocks(4) + B + blocks(2) + W + blocks(3) + "\n" + B + blocks(9) + "\n" + W + blocks(4) + B + blocks(2) + W +
           blocks(3) + "\n\n\x1b[0m";
}

TEST(Runner, WholeMatchFromTitleToFarewell) {
    // A win for each player, draws by Esc, and a replay by each deciding key. In English the Finnish letters
    // answer nothing: the match goes on past the e and the K to the n, its every token typed.
    const struct {
        std::vector<std::string> args;
        std::string answers;
        std::string farewell;
    } cases[] = {
        {{},
         "K Esc k Esc Left Esc e",
         Farewell("Kiva kaksinpeli.", "Tehnyt: Tervaskanto\nValmistunut: 3.5.1996", "Suosi Suomalaista!")},
        {{"--language", "en"},
         "Y Esc y Esc Left Esc e K n",
         Farewell("A fine game for two.", "Made by: Tervaskanto\nCompleted: 3.5.1996", "Buy Finnish!")},
    };
    for (const auto& c : cases) {
        const std::string script = ". " + FirstMoverWins() + " x Enter " + SecondMoverWins() + " x " + c.answers;
        const fs::path shots = ShotsDir("match");
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--keys", script, "--shots", shots.string(), "--time", "08:15:30.25"});
        const RunResult r = RunRunner(args);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, c.farewell);
        char last[16];
        std::snprintf(last, sizeof last, "%04d.png", Tokens(script));
        EXPECT_TRUE(fs::exists(shots / last)) << "the match ended before " << script << " was typed";
        fs::remove_all(shots);
    }
}

TEST(Runner, ResultsScreensOfAMatch) {
    // Shots just before each answer at the question: the winner for each player, then the draw. The title
    // and each pulse of a won line are ended by a letter, and again by keys that give 0 and a scan code or a
    // control character: any key of the keyboard goes on.
    const std::pair<const char*, const char*> pulseKeys[] = {{". ", " x "}, {"F1 ", " Home "}, {"Ctrl+A ", " F10 "}};
    for (const LanguageCase& language : kLanguages) {
        for (const auto& [title, pulse] : pulseKeys) {
            const std::string script = title + FirstMoverWins() + pulse + "Enter " + SecondMoverWins() + pulse +
                                       language.yes + " Esc " + language.no;
            const fs::path shots = ShotsDir("results");
            const RunResult r =
                RunRunner(With(language, {"--keys", script, "--shots", shots.string(), "--time", "08:15:30.25"}));
            EXPECT_EQ(r.code, 0) << r.err;
            // Shot n is taken just before token n is typed.
            const int first = 1 + Tokens(FirstMoverWins()) + 2;
            const int second = first + Tokens(SecondMoverWins()) + 2;
            const int answers[] = {first, second, second + 2};
            for (int i = 0; i < 3; ++i) {
                char name[16];
                std::snprintf(name, sizeof name, "%04d.png", answers[i]);
                EXPECT_TRUE(SamePicture(shots / name, fs::path(EXPECTED_DIR) / ("results" + language.suffix) /
                                                          ("results-" + std::to_string(i + 1) + ".png")))
                    << script;
            }
            fs::remove_all(shots);
        }
    }
}

TEST(Runner, BadScriptsRunNothing) {
    const char* scripts[] = {"Up Sideways", "wait:99999999", "[Up [Down]]",    "[Up",
                             "Down]",       "click:320,0",   "[Up click:5,5]", "Space key:256,0"};
    for (const char* script : scripts) {
        const fs::path shots = ShotsDir("bad");
        const RunResult r = RunRunner({"--keys", script, "--shots", shots.string()});
        EXPECT_EQ(r.code, 2) << script;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find("token"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(fs::exists(shots / "0001.png"));
        fs::remove_all(shots);
    }
}

TEST(Runner, BadTokenFromAFileIsNamedInPlainText) {
    // Stray bytes in a script file: an escape sequence and a NUL inside tokens.
    const struct {
        std::string text;
        const char* named;
        const char* reason;
    } cases[] = {{"Up \x1b[31mX Down", "\\x1B[31mX",
                  "[ and ] go only at the ends of a token (key:26,91 types [, key:27,93 types ])"},
                 {std::string("Up a\0b Down", 11), "a\\x00b",
                  "not a key name, a character, key:SCAN,CHAR, wait:N, click:X,Y or time:HH:MM:SS.hh"}};
    for (const auto& c : cases) {
        const fs::path file = fs::temp_directory_path() / ("vv-bad-script-" + std::to_string(getpid()));
        std::ofstream(file, std::ios::binary) << c.text;
        const RunResult r = RunRunner({"--keys-file", file.string()});
        fs::remove(file);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.err,
                  std::string("viivaruutu-headless: bad token in key script: ") + c.named + " (" + c.reason + ")\n");
    }
}

TEST(Runner, ScriptEndsWhileTheGameWaits) {
    const fs::path shots = ShotsDir("ended");
    const RunResult r = RunRunner({"--keys", ". Right wait:1000", "--shots", shots.string()});
    EXPECT_EQ(r.code, 3);
    EXPECT_NE(r.err.find("key script ended\n"), std::string::npos) << r.err;
    EXPECT_EQ(LastLine(r.err).rfind("frames: ", 0), 0u) << r.err;
    EXPECT_TRUE(fs::exists(shots / "0003.png"));  // title, board, and the last picture
    EXPECT_FALSE(fs::exists(shots / "0004.png"));
    fs::remove_all(shots);
}

TEST(Runner, AClickWalksTheCursorAsTheArrowsWould) {
    // The click on cell (20, 3) types the walk from (15, 9) and Enter, each key with its picture: after the
    // picture the click was typed on, the same pictures as the keys typed by hand.
    const fs::path clicked = ShotsDir("clicked"), typed = ShotsDir("typed");
    const RunResult a = RunRunner({"--keys", ". click:205,45", "--shots", clicked.string()});
    const RunResult b =
        RunRunner({"--keys", ". Right Right Right Right Right Up Up Up Up Up Up Enter", "--shots", typed.string()});
    EXPECT_EQ(a.code, 3) << a.err;
    EXPECT_EQ(b.code, 3) << b.err;
    const int pictures = 14;  // the title, the board, 12 keys' pictures and the last one
    for (int i = 2; i <= pictures; ++i) {
        char name[16], shifted[16];
        std::snprintf(name, sizeof name, "%04d.png", i);
        std::snprintf(shifted, sizeof shifted, "%04d.png", i + 1);
        EXPECT_TRUE(SamePicture(clicked / shifted, typed / name));
    }
    EXPECT_TRUE(SamePicture(clicked / "0002.png", typed / "0002.png"));
    char extra[16];
    std::snprintf(extra, sizeof extra, "%04d.png", pictures + 2);
    EXPECT_FALSE(fs::exists(clicked / extra));
    fs::remove_all(clicked);
    fs::remove_all(typed);
}

TEST(Runner, RepeatsExactly) {
    const std::string script = ". " + FirstMoverWins() + " x Esc";
    const RunResult a = RunRunner({"--keys", script, "--time", "23:59:59.99"});
    const RunResult b = RunRunner({"--keys", script, "--time", "23:59:59.99"});
    EXPECT_EQ(a.code, 0);
    EXPECT_EQ(a.err, b.err);
    EXPECT_EQ(a.out, b.out);
}

// Pixels of one colour in a shot.
int CountRgb(const fs::path& shot, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    std::vector<std::uint8_t> rgb;
    int w = 0, h = 0;
    if (!formats::ReadPng(shot.c_str(), rgb, w, h)) return -1;
    int n = 0;
    for (int i = 0; i < w * h; ++i) n += rgb[i * 3] == r && rgb[i * 3 + 1] == g && rgb[i * 3 + 2] == b;
    return n;
}

TEST(Runner, AWholeGameAgainstTheComputer) {
    // The person's three moves, each three rows above where the computer left the cursor, are typed only when
    // the board waits for the person; then Esc ends the game as a draw and "e" the match.
    const std::string script = ". Up Up Up Enter Up Up Up Enter Up Up Up Enter Esc e";
    for (const char* level : {"1", "2"}) {
        const fs::path shots = ShotsDir(std::string("computer-") + level);
        const RunResult r =
            RunRunner({"--computer", "2", "--level", level, "--keys", script, "--shots", shots.string()});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_NE(r.out.find("Kiva kaksinpeli."), std::string::npos);
        // A picture for each key typed: the script's, and the computer's walks and Enters beside them.
        int count = 0;
        while (fs::exists(shots / (std::to_string(10000 + count + 1).substr(1) + ".png"))) ++count;
        EXPECT_GT(count, Tokens(script) + 3) << level;
        // The last board, when Esc was typed (the results and the final picture follow): at least three
        // noughts in green (32 pixels each, the cursor covering at most a few) beyond the score's green.
        const fs::path board = shots / (std::to_string(10000 + count - 2).substr(1) + ".png");
        const fs::path first = shots / "0002.png";
        const int green = CountRgb(board, 0, 170, 0) - CountRgb(first, 0, 170, 0);
        EXPECT_GE(green, 3 * 32 - 13) << level;
        EXPECT_LE(green, 4 * 32) << level;
        fs::remove_all(shots);
    }
}

TEST(Runner, ComputerOptionsAreChecked) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--computer", "3", "--keys", "."},
                                                 std::vector<std::string>{"--level", "0", "--keys", "."}}) {
        const RunResult r = RunRunner(args);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

TEST(Runner, ScriptsTimeOfDayChoosesTheFirstPlayerUnlessTimeIsGiven) {
    // The board just after the title, in four runs: the time from --time, from the script, both, neither.
    const std::string keys = ". Right Esc Esc";
    const struct {
        std::string name;
        std::vector<std::string> args;
    } runs[] = {
        {"option", {"--time", "08:15:30.25", "--keys", keys}},
        {"script", {"--keys", "time:08:15:30.25 " + keys}},
        {"both", {"--time", "12:00:00.00", "--keys", "time:08:15:30.25 " + keys}},
        {"neither", {"--keys", keys}},
    };
    std::vector<fs::path> boards;
    for (const auto& run : runs) {
        const fs::path shots = ShotsDir("time-" + run.name);
        std::vector<std::string> args = run.args;
        args.insert(args.end(), {"--shots", shots.string()});
        const RunResult r = RunRunner(args);
        EXPECT_EQ(r.code, 0) << run.name << ": " << r.err;
        boards.push_back(shots / "0002.png");
    }
    // The two times give the two players the first move, so the boards tell them apart.
    ASSERT_FALSE(SamePicture(boards[0], boards[3]));
    EXPECT_TRUE(SamePicture(boards[1], boards[0]));
    EXPECT_TRUE(SamePicture(boards[2], boards[3]));
    for (const fs::path& board : boards) fs::remove_all(board.parent_path());
}

TEST(Runner, HelpAndVersion) {
    const RunResult help = RunRunner({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("--text-shot"), std::string::npos) << help.out;
    const RunResult version = RunRunner({"--version"});
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out, "viivaruutu-headless 2.0\n");
}

// The text screen that the program leaves, in the window's colours: the flag's white and light blue cells.
TEST(Runner, TextShotShowsTheFarewell) {
    const fs::path shot = fs::temp_directory_path() / ("vv-text-" + std::to_string(getpid()) + ".png");
    const RunResult r = RunRunner({"--keys", ". Esc Esc", "--text-shot", shot.string()});
    EXPECT_EQ(r.code, 0) << r.err;
    std::vector<std::uint8_t> rgb;
    int width = 0, height = 0;
    ASSERT_TRUE(formats::ReadPng(shot.string().c_str(), rgb, width, height));
    fs::remove(shot);
    ASSERT_EQ(width, 720);
    ASSERT_EQ(height, 400);
    const auto at = [&](int column, int row) {  // the colour at the centre of a 9 x 16 cell
        const std::size_t i =
            (static_cast<std::size_t>(row * 16 + 8) * 720 + static_cast<std::size_t>(column * 9 + 4)) * 3;
        return (rgb[i] << 16) | (rgb[i + 1] << 8) | rgb[i + 2];
    };
    EXPECT_EQ(at(0, 10), 0xFFFFFF);
    EXPECT_EQ(at(4, 10), 0x5555FF);
    EXPECT_EQ(at(8, 11), 0x5555FF);
    EXPECT_EQ(at(8, 12), 0xFFFFFF);
    EXPECT_EQ(at(9, 12), 0x000000);
}

}  // namespace
