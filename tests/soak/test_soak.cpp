// Reliability: a slice of the soak, floods of keys typed in one instant, and screens left waiting for hours.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/match.h"
#include "game/state.h"
#include "platform/headless/headless.h"
#include "platform/key_queue.h"
#include "platform/terminal.h"
#include "platform/vga.h"
#include "soak/soak.h"
#include "support/sanitizers.h"
#include "support/scripts.h"

namespace {

// Memory is compared only without AddressSanitizer, whose quarantine keeps freed memory. It is compared
// as the bytes held from the allocator, never as resident pages: how many pages the allocator keeps after
// its first rounds differs from one C library release to the next, and says nothing of a leak.
using testing_support::kSanitized;

// Bytes that a run of rounds may hold more at its end than after its warm-up, where a sound run holds
// none more: a leak of the smallest block there is (32 bytes) once a round passes it within eight rounds.
constexpr long long kLeakBound = 128;

void PrintFailures(const soak::Figures& f) {
    for (const std::string& line : f.failures) ADD_FAILURE() << line;
}

TEST(Soak, SliceOfTheFullRun) {
    soak::Options options;
    options.keys = 200000;
    options.seed = 6;
    options.jobs = 4;
    const soak::Figures f = soak::Run(options);
    PrintFailures(f);
    EXPECT_EQ(f.failed, 0u);
    EXPECT_EQ(f.abnormalEnds, 0u);
    EXPECT_GE(f.keysTyped, options.keys);
    EXPECT_GT(f.checks, 10 * options.keys);
    // The stream reaches every way a game can end, and overfills the buffer.
    EXPECT_GT(f.wins[1], 0u);
    EXPECT_GT(f.wins[2], 0u);
    EXPECT_GT(f.draws, 0u);
    EXPECT_GT(f.keysDropped, 0u);
}

TEST(Soak, MatchesInOneProcessKeepMemoryFlat) {
    soak::Options options;
    options.keys = 30000;
    options.seed = 7;
    options.inProcess = true;
    // A first run lets what grows once reach its size (a buffer keeps the largest size it was asked for); the
    // matches of the second must then hold no more at their end than after their first.
    (void)soak::Run(options);
    const soak::Figures f = soak::Run(options);
    PrintFailures(f);
    EXPECT_EQ(f.failed, 0u);
    EXPECT_GT(f.matches, 3u);
    if (!kSanitized) {
        EXPECT_LE(f.heapEndBytes - f.heapAfterFirstBytes, kLeakBound)
            << "bytes held more after " << f.matches - 1 << " more matches";
    }
}

// ---- Floods -------------------------------------------------------------------------------------------

// 10,000 keys in one group, the tokens repeating; the first token can be set apart.
std::string Flood(const std::vector<std::string>& tokens, const std::string& first = "") {
    std::string s = "[";
    for (int i = 0; i < 10000; ++i) s += " " + (i == 0 && !first.empty() ? first : tokens[i % tokens.size()]);
    return s + " ]";
}

std::string TokenOf(pc::BiosKey key) {
    if (key.character == 0) return key.scan == 72 ? "Up" : key.scan == 80 ? "Down" : key.scan == 75 ? "Left" : "Right";
    if (key.character == 13) return "Enter";
    if (key.character == 27) return "Esc";
    return std::string(1, static_cast<char>(key.character));
}

struct DacEntry {
    std::uint8_t red, green, blue;
};

DacEntry Dac(std::uint8_t i) {
    DacEntry e{};
    pc::DacRead(i, e.red, e.green, e.blue);
    return e;
}

// What a flood run saw: the keys the board's key loop read, and the screen when the flood came.
struct FloodRun {
    int code = -1;  // exit code; 3 when the keys ran out; -2 for a hang
    std::string loopKeys;
    int marks = 0, column = 0;          // at the key loop's last read
    std::size_t floodQueue = 0;         // keys in the buffer right after the flood was typed
    DacEntry at200{}, at15{}, at255{};  // palette entries then
    std::uint16_t gameOver = 0;
    int scoreSum = 0;
} seen;

void WatchFlood(headless::Event event, pc::BiosKey key) {
    if (event == headless::Event::Retrace && headless::Frames() > 100000) throw 0;  // far past any of these runs
    if (event == headless::Event::Typed && pc::KeyQueueSize() == pc::kKeyQueueCapacity && seen.floodQueue == 0) {
        seen.floodQueue = pc::KeyQueueSize();
        seen.at200 = Dac(200);
        seen.at15 = Dac(15);
        seen.at255 = Dac(255);
        seen.gameOver = game::GameOver;
    }
    if (event == headless::Event::KeyRead && soak::BoardKeyLoopWaiting()) {
        seen.loopKeys += (seen.loopKeys.empty() ? "" : " ") + TokenOf(key);
        seen.marks = 0;
        for (game::CellState c : game::Board) seen.marks += c != 0;
        seen.column = game::CursorCol;
    }
}

FloodRun RunFlood(const std::string& script) {
    soak::ResetGame();
    seen = FloodRun();
    std::vector<formats::ScriptStep> steps;
    std::string bad;
    EXPECT_TRUE(formats::ParseKeyScript(script, steps, bad)) << bad;
    headless::SetScript(std::move(steps));
    headless::SetObserver(WatchFlood);
    std::FILE* console = std::tmpfile();  // the farewell, out of the test's output
    pc::TerminalConfigure(console, {true, true});
    try {
        game::MainSequence();
    } catch (const headless::ProgramExit& e) {
        seen.code = e.code;
    } catch (const headless::ScriptEnded&) {
        seen.code = 3;
    } catch (int) {
        seen.code = -2;
    }
    headless::SetObserver(nullptr);
    pc::TerminalConfigure(stdout, {true, true});
    std::fclose(console);
    seen.scoreSum = game::Match.score[1] + game::Match.score[2];
    return seen;
}

std::string Repeat(const std::string& tokens, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += (s.empty() ? "" : " ") + tokens;
    return s;
}

bool Between(std::uint8_t v, int lo, int hi) { return v >= lo && v <= hi; }

TEST(Flood, TenThousandKeysInOneInstant) {
    const std::string win = testing_support::FirstMoverWins();
    struct Case {
        const char* where;
        std::string script;
        std::string loopKeys;  // what the board's key loop reads: the flushes leave only these
        int scoreSum;
        bool (*when)(const FloodRun&);  // the screen the flood came to
    } cases[] = {
        // The title's flush drops all 16 that the buffer took; the board sees only the Esc after them.
        {"on the title", Flood({"Enter", "Right", "Esc", "K", "E", "x", "5", "Up"}) + " Esc Esc", "Esc", 0,
         [](const FloodRun& r) { return r.at255.red == 0 && r.gameOver == 0; }},
        // The key loop reads the 16 that the buffer holds, one by one: eight marks, the cursor 8 to the right.
        {"on the board", ". " + Flood({"Enter", "Right"}) + " Esc Esc", Repeat("Enter Right", 8) + " Esc", 0,
         [](const FloodRun& r) { return r.at255.red == 63 && r.marks == 8 && r.column == 23; }},
        // Keys that end the pulse never reach the question: it is answered by the K after them.
        {"during the pulse", ". " + win + " wait:300 " + Flood({"Esc"}) + " K Esc Esc", win + " Esc", 1,
         [](const FloodRun& r) { return Between(r.at200.red, 40, 62) && r.at200.red == r.at200.blue; }},
        // Sixteen codes that decide nothing, all read in one frame: the question stays.
        {"at the question", ". Esc " + Flood({"x", "1", "Up", "Down", "Right"}) + " K Esc Esc", "Esc Esc", 0,
         [](const FloodRun& r) { return r.at255.red == 0 && r.at15.red == 63; }},
        // Only the last code read in a frame decides: a K followed by fifteen others is lost.
        {"at the question, K first", ". Esc " + Flood({"x"}, "K") + " Esc", "Esc", 0,
         [](const FloodRun& r) { return r.at255.red == 0 && r.at15.red == 63; }},
        // Keys typed while the board fades in wait for its key loop: the cursor wraps after 16 Rights.
        {"while the board fades in", ". wait:700 " + Flood({"Right"}) + " Esc Esc", Repeat("Right", 16) + " Esc", 0,
         [](const FloodRun& r) { return Between(r.at255.red, 1, 62) && r.column == 1; }},
        // Keys typed while the results fade out after the decision never reach the next game.
        {"while the results fade out", ". Esc K wait:100 " + Flood({"Enter"}) + " Esc Esc", "Esc Esc", 0,
         [](const FloodRun& r) { return Between(r.at15.red, 1, 62) && r.at255.red == 0 && r.marks == 0; }},
    };
    // Two floods warm up what is made once (the script's storage, the console's buffers); the eight after
    // them must hold no more.
    constexpr int kWarmUp = 2, kRuns = kWarmUp + 8;
    for (const Case& c : cases) {
        long long afterWarmUp = 0;
        for (int run = 0; run < kRuns; ++run) {
            const FloodRun r = RunFlood(c.script);
            ASSERT_EQ(r.code, 0) << c.where;
            EXPECT_EQ(r.floodQueue, pc::kKeyQueueCapacity) << c.where << ": the buffer holds 16 and drops the rest";
            EXPECT_EQ(r.loopKeys, c.loopKeys) << c.where;
            EXPECT_EQ(r.scoreSum, c.scoreSum) << c.where;
            EXPECT_TRUE(c.when(r)) << c.where << ": the flood came at another moment";
            if (run + 1 == kWarmUp) afterWarmUp = soak::HeapInUseBytes();
        }
        if (!kSanitized) {
            EXPECT_LE(soak::HeapInUseBytes() - afterWarmUp, kLeakBound)
                << c.where << ": bytes held more after " << kRuns - kWarmUp << " more floods";
        }
    }
}

// ---- Long waits --------------------------------------------------------------------------------------

TEST(LongRun, TitleAndQuestionCycleExactlyWithFlatMemory) {
    // A day of virtual time takes well under a second here; under the sanitizers a slice of it.
    const std::uint64_t hours = kSanitized ? 3 : 24;
    for (soak::Screen screen : {soak::Screen::Title, soak::Screen::Question}) {
        const char* name = screen == soak::Screen::Title ? "title" : "question";
        const soak::LongRun r = soak::RunLong(screen, hours * 3600000);
        EXPECT_TRUE(r.endedCleanly) << name;
        EXPECT_TRUE(r.rotates) << name << ": the first cycle is the ramp turning one entry a frame";
        EXPECT_GT(r.cycleFrames, hours * 3600 * 70) << name;
        EXPECT_EQ(r.cycleMismatches, 0u) << name;
        if (!kSanitized) {
            EXPECT_LE(r.heapEndBytes - r.heapStartBytes, kLeakBound) << name << ": bytes held more after the wait";
        }
    }
}

}  // namespace
