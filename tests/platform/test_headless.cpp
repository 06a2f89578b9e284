// The headless backend: script parsing, when scripted keys are typed, and the virtual clock.
#include "platform/headless/headless.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/display.h"
#include "support/machine.h"

using namespace testing_support;

namespace {

TEST(KeyScriptParse, GoodScripts) {
    struct Case {
        const char* text;
        std::size_t steps;  // including the end
    } cases[] = {
        {"", 1},
        {". Right Enter Esc Esc", 6},
        {"[K e] wait:100 Up", 3},
        {"[ Up Down ] wait:0 wait:86400000", 2},
        {"K k H . / 1 ~", 8},
        {"[Enter]", 2},
    };
    for (const Case& c : cases) {
        std::vector<headless::ScriptStep> steps;
        std::string bad;
        EXPECT_TRUE(headless::ParseKeyScript(c.text, steps, bad)) << c.text << " bad: " << bad;
        EXPECT_EQ(steps.size(), c.steps) << c.text;
    }
}

// A row per family of keys, with the codes the BIOS reports for it.
TEST(KeyScriptParse, TokensTypeThePcKeyboard) {
    struct Case {
        const char* token;
        int character, scan;
    } cases[] = {
        {"Up", 0, 72},       {"Enter", 13, 28},    {"Esc", 27, 1},         {"F1", 0, 59},      {"F10", 0, 68},
        {"Shift+F1", 0, 84}, {"Ctrl+F2", 0, 95},   {"Alt+F10", 0, 113},    {"Home", 0, 71},    {"End", 0, 79},
        {"PgUp", 0, 73},     {"PgDn", 0, 81},      {"Ins", 0, 82},         {"Del", 0, 83},     {"Backspace", 8, 14},
        {"Tab", 9, 15},      {"Shift+Tab", 0, 15}, {"Ctrl+X", 24, 45},     {"Ctrl+m", 13, 50}, {"Alt+X", 0, 45},
        {"Alt+k", 0, 37},    {"Ctrl+Up", 0, 141},  {"Ctrl+Right", 0, 116}, {"Alt+1", 0, 120},  {"Shift+a", 'A', 30},
        {"K", 'K', 37},      {"k", 'k', 37},       {"~", '~', 41},         {"1", '1', 2},      {"Ctrl+Alt+x", 0, 45},
    };
    for (const Case& c : cases) {
        pc::BiosKey key{};
        ASSERT_TRUE(headless::KeyForToken(c.token, key)) << c.token;
        EXPECT_EQ(key.character, c.character) << c.token;
        EXPECT_EQ(key.scan, c.scan) << c.token;
        // Each key has a token that types it again (the fuzz target relies on it).
        pc::BiosKey again{};
        ASSERT_TRUE(headless::KeyForToken(headless::TokenForKey(key), again)) << c.token;
        EXPECT_EQ(again.character, key.character) << c.token;
        EXPECT_EQ(again.scan, key.scan) << c.token;
    }
    // Combinations the BIOS reports nothing for, keys the window keeps, and prefixes without a key.
    for (const char* token : {"Ctrl+1", "Ctrl+;", "F11", "F12", "Ctrl+", "Shift+Sideways", "ctrl+x", "Meta+x"}) {
        pc::BiosKey key{};
        EXPECT_FALSE(headless::KeyForToken(token, key)) << token;
    }
}

TEST(KeyScriptParse, GroupsWaitsAndTheEnd) {
    std::vector<headless::ScriptStep> steps;
    std::string bad;
    ASSERT_TRUE(headless::ParseKeyScript("[K e] wait:100 wait:20 Up wait:5", steps, bad));
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].keys.size(), 2u);
    EXPECT_FALSE(steps[0].timed);
    EXPECT_EQ(steps[1].keys[0].character, 0);
    EXPECT_EQ(steps[1].keys[0].scan, 72);
    EXPECT_TRUE(steps[1].timed);
    EXPECT_EQ(steps[1].waitMs, 120u);
    EXPECT_TRUE(steps[2].keys.empty());
    EXPECT_EQ(steps[2].waitMs, 5u);
}

TEST(KeyScriptParse, TimeOfDayComesFirstAndRoundTrips) {
    std::vector<headless::ScriptStep> steps;
    std::string bad;
    std::optional<pc::TimeOfDay> time;
    ASSERT_TRUE(headless::ParseKeyScript("time:23:59:07.99 wait:10 Enter", steps, bad, &time)) << bad;
    ASSERT_TRUE(time.has_value());
    EXPECT_EQ(headless::TimeOfDayToken(*time), "time:23:59:07.99");
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].waitMs, 10u);
    // A script without one leaves the time unset, also after a script that had one.
    ASSERT_TRUE(headless::ParseKeyScript("Enter", steps, bad, &time));
    EXPECT_FALSE(time.has_value());
}

TEST(KeyScriptParse, ClicksAreStepsOfTheirOwn) {
    std::vector<headless::ScriptStep> steps;
    std::string bad;
    ASSERT_TRUE(headless::ParseKeyScript("click:0,0 Up wait:30 click:319,199", steps, bad));
    ASSERT_EQ(steps.size(), 4u);
    ASSERT_TRUE(steps[0].click.has_value());
    EXPECT_TRUE(steps[0].keys.empty());
    EXPECT_EQ(steps[0].click->x, 0);
    EXPECT_FALSE(steps[0].timed);
    EXPECT_FALSE(steps[1].click.has_value());
    ASSERT_TRUE(steps[2].click.has_value());
    EXPECT_EQ(steps[2].click->x, 319);
    EXPECT_EQ(steps[2].click->y, 199);
    EXPECT_TRUE(steps[2].timed);
    EXPECT_EQ(steps[2].waitMs, 30u);
    EXPECT_TRUE(steps[3].IsEnd());
}

TEST(KeyScriptParse, BadScriptsNameTheToken) {
    struct Case {
        const char* text;
        const char* token;
    } cases[] = {
        {"Up Sideways", "Sideways"},
        {"wait:", "wait:"},
        {"wait:-1", "wait:-1"},
        {"wait:86400001", "wait:86400001"},
        {"wait:1x", "wait:1x"},
        {"[Up [Down]]", "[Down]]"},
        {"Up]", "Up]"},
        {"[Up Down", "["},
        {"[]", "[]"},
        {"[Up wait:5]", "wait:5]"},
        {"ab", "ab"},
        // The time of day: once, first, two digits a field, within the clock's ranges.
        {"Up time:08:15:30.25", "time:08:15:30.25"},
        {"wait:5 time:08:15:30.25", "time:08:15:30.25"},
        {"time:08:15:30.25 time:08:15:30.25", "time:08:15:30.25"},
        {"[time:08:15:30.25 Up]", "[time:08:15:30.25"},
        {"time:24:00:00.00", "time:24:00:00.00"},
        {"time:08:60:00.00", "time:08:60:00.00"},
        {"time:8:15:30.25", "time:8:15:30.25"},
        {"time:08:15:30", "time:08:15:30"},
        {"time:08-15:30.25", "time:08-15:30.25"},
        // Clicks: on the picture, two numbers, a step of their own.
        {"click:320,0", "click:320,0"},
        {"click:0,200", "click:0,200"},
        {"click:1", "click:1"},
        {"click:1,2,3", "click:1,2,3"},
        {"click:+1,2", "click:+1,2"},
        {"click:1000,1", "click:1000,1"},
        {"[click:1,1]", "[click:1,1]"},
        {"[Up click:1,1]", "click:1,1]"},
    };
    for (const Case& c : cases) {
        std::vector<headless::ScriptStep> steps;
        std::string bad;
        EXPECT_FALSE(headless::ParseKeyScript(c.text, steps, bad)) << c.text;
        EXPECT_EQ(bad, c.token) << c.text;
    }
}

TEST(ScriptedTyping, APollingLoopIsSeenAfterItsFirstRetrace) {
    FreshGraphicsMachine();
    UseScript("K e");
    EXPECT_EQ(PollUntilKey(), 1);
    EXPECT_EQ(ReadKeyCode(), 'K');
    EXPECT_FALSE(KeyWaiting());  // a key read lay between: not yet a poll
    EXPECT_EQ(PollUntilKey(), 1);
    EXPECT_EQ(ReadKeyCode(), 'e');
}

TEST(ScriptedTyping, AFlushNeverTypes) {
    FreshGraphicsMachine();
    UseScript("K");
    pc::WaitForRetrace();
    EXPECT_FALSE(KeyWaiting());
    pc::Delay(5);  // a delay between two tests: not a polling loop
    EXPECT_FALSE(KeyWaiting());
    EXPECT_FALSE(KeyWaiting());  // no retrace between
    pc::WaitForRetrace();
    EXPECT_TRUE(KeyWaiting());
}

TEST(ScriptedTyping, BlockingReadTypesAndTimedTokensWaitTheirTime) {
    FreshGraphicsMachine();
    UseScript("Enter wait:1000 [a b] wait:50");
    EXPECT_EQ(ReadKeyCode(), 13);
    EXPECT_EQ(headless::VirtualNs(), 0u);
    // Polling: the group comes at the first retrace at or after 1000 ms.
    int retraces = PollUntilKey();
    EXPECT_EQ(retraces, 71);  // 71 frames = 1013 ms
    EXPECT_EQ(ReadKeyCode(), 'a');
    EXPECT_EQ(ReadKeyCode(), 'b');
    const std::uint64_t typedAt = headless::VirtualNs();
    // The trailing wait passes before the script counts as ended.
    EXPECT_THROW(ReadKeyCode(), headless::ScriptEnded);
    EXPECT_EQ(headless::VirtualNs(), typedAt + 50000000u);
}

TEST(ScriptedTyping, TimedTokenArrivesWhileTheProgramIsBusy) {
    FreshGraphicsMachine();
    UseScript("wait:20 x");
    pc::Delay(8);
    EXPECT_FALSE(KeyWaiting());
    pc::Delay(8);
    pc::Delay(8);  // 24 ms: typed at the end of this delay
    EXPECT_TRUE(KeyWaiting());
    EXPECT_EQ(ReadKeyCode(), 'x');
}

TEST(ScriptedTyping, FullBufferDropsKeys) {
    FreshGraphicsMachine();
    std::string group = "[";
    for (int i = 0; i < 20; ++i) group += " a";
    UseScript(group + " ]");
    int read = 0;
    (void)ReadKeyCode();
    ++read;
    while (KeyWaiting()) {
        (void)ReadKeyCode();
        ++read;
    }
    EXPECT_EQ(read, 16);
}

TEST(ScriptedTyping, ScriptRunsOutWhilePolling) {
    FreshGraphicsMachine();
    UseScript("");
    EXPECT_THROW(PollUntilKey(), headless::ScriptEnded);
}

TEST(HeadlessClock, RetraceRate) {
    FreshGraphicsMachine();
    for (int i = 0; i < 4200; ++i) pc::WaitForRetrace();
    EXPECT_EQ(headless::Frames(), 4200u);
    EXPECT_NEAR(headless::VirtualNs() / 1e9, 59.926, 0.001);
}

}  // namespace
