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
        {"Space key:0,0 key:255,255 [key:26,91 key:007,013]", 5},
    };
    for (const Case& c : cases) {
        std::vector<formats::ScriptStep> steps;
        std::string bad;
        EXPECT_TRUE(formats::ParseKeyScript(c.text, steps, bad)) << c.text << " bad: " << bad;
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
        ASSERT_TRUE(formats::KeyForToken(c.token, key)) << c.token;
        EXPECT_EQ(key.character, c.character) << c.token;
        EXPECT_EQ(key.scan, c.scan) << c.token;
        // Each key has a token that types it again (the fuzz target relies on it).
        pc::BiosKey again{};
        ASSERT_TRUE(formats::KeyForToken(formats::TokenForKey(key), again)) << c.token;
        EXPECT_EQ(again.character, key.character) << c.token;
        EXPECT_EQ(again.scan, key.scan) << c.token;
    }
    // Combinations the BIOS reports nothing for, keys the window keeps, and prefixes without a key.
    for (const char* token : {"Ctrl+1", "Ctrl+;", "F11", "F12", "Ctrl+", "Shift+Sideways", "ctrl+x", "Meta+x"}) {
        pc::BiosKey key{};
        EXPECT_FALSE(formats::KeyForToken(token, key)) << token;
    }
}

// Every pair the keyboard buffer can hold has a token of its own, which a script types as that pair again.
TEST(KeyScriptParse, EveryPairOfTheBufferHasAToken) {
    for (int scan = 0; scan < 256; ++scan) {
        for (int character = 0; character < 256; ++character) {
            const pc::BiosKey key{static_cast<std::uint8_t>(character), static_cast<std::uint8_t>(scan)};
            const std::string token = formats::TokenForKey(key);
            std::vector<formats::ScriptStep> steps;
            std::string bad;
            ASSERT_TRUE(formats::ParseKeyScript(token, steps, bad)) << scan << "," << character << ": " << token;
            ASSERT_EQ(steps.size(), 2u) << token;  // one token, one step, and the end
            ASSERT_EQ(steps[0].keys.size(), 1u) << token;
            ASSERT_EQ(steps[0].keys[0].scan, scan) << token;
            ASSERT_EQ(steps[0].keys[0].character, character) << token;
        }
    }
}

// A recording names a key where a name types exactly its pair, and writes key:SCAN,CHAR for the rest.
TEST(KeyScriptParse, TheRecordedTokenOfAPair) {
    struct Case {
        int character, scan;
        const char* token;
    } cases[] = {
        // clang-format off
        {' ', 57, "Space"},       {13, 28, "Enter"},         {27, 1, "Esc"},           {0, 72, "Up"},
        {'a', 30, "a"},           {'A', 30, "A"},            {'~', 41, "~"},           {0, 15, "Shift+Tab"},
        {10, 28, "Ctrl+Enter"},   {24, 45, "Ctrl+X"},        {0, 45, "Alt+X"},         {0, 113, "Alt+F10"},
        {0, 141, "Ctrl+Up"},      {0, 59, "F1"},             {'[', 26, "key:26,91"},   {']', 27, "key:27,93"},
        // The keypad's keys that no name types: 5 without Num Lock, its digits with it, * - and Alt+Enter.
        {0, 76, "key:76,0"},      {'5', 76, "key:76,53"},    {'1', 79, "key:79,49"},   {'*', 55, "key:55,42"},
        {'-', 74, "key:74,45"},   {0, 166, "key:166,0"},
        // A layout's own letter (a Finnish key), text without a key, and the pairs no key gives.
        {0x84, 40, "key:40,132"}, {'a', 0, "key:0,97"},      {' ', 0, "key:0,32"},     {'K', 30, "key:30,75"},
        {0, 0, "key:0,0"},        {255, 255, "key:255,255"},
        // clang-format on
    };
    for (const Case& c : cases) {
        const pc::BiosKey key{static_cast<std::uint8_t>(c.character), static_cast<std::uint8_t>(c.scan)};
        EXPECT_EQ(formats::TokenForKey(key), c.token) << c.scan << "," << c.character;
    }
}

TEST(KeyScriptParse, GroupsWaitsAndTheEnd) {
    std::vector<formats::ScriptStep> steps;
    std::string bad;
    ASSERT_TRUE(formats::ParseKeyScript("[K e] wait:100 wait:20 Up wait:5", steps, bad));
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
    std::vector<formats::ScriptStep> steps;
    std::string bad;
    std::optional<pc::TimeOfDay> time;
    ASSERT_TRUE(formats::ParseKeyScript("time:23:59:07.99 wait:10 Enter", steps, bad, &time)) << bad;
    ASSERT_TRUE(time.has_value());
    EXPECT_EQ(formats::TimeOfDayToken(*time), "time:23:59:07.99");
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].waitMs, 10u);
    // A script without one leaves the time unset, also after a script that had one.
    ASSERT_TRUE(formats::ParseKeyScript("Enter", steps, bad, &time));
    EXPECT_FALSE(time.has_value());
}

TEST(KeyScriptParse, ClicksAreStepsOfTheirOwn) {
    std::vector<formats::ScriptStep> steps;
    std::string bad;
    ASSERT_TRUE(formats::ParseKeyScript("click:0,0 Up wait:30 click:319,199", steps, bad));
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

TEST(KeyScriptParse, BadScriptsNameTheTokenAndTheRule) {
    struct Case {
        const char* text;
        const char* token;
        const char* about = "not a key";  // a part of the reason: the rule the token breaks
    } cases[] = {
        {"Up Sideways", "Sideways"},
        {"ab", "ab"},
        {"Ctrl+1", "Ctrl+1", "no code"},
        {"wait:", "wait:", "wait:N"},
        {"wait:-1", "wait:-1", "wait:N"},
        {"wait:86400001", "wait:86400001", "wait:N"},
        {"wait:1x", "wait:1x", "wait:N"},
        {"[Up [Down]]", "[Down]]", "[ inside [ ]"},
        {"Up]", "Up]", "] without"},
        {"[Up Down", "[", "[ without"},
        {"[]", "[]", "empty"},
        {"[Up wait:5]", "wait:5]", "inside [ ]"},
        {"a[b", "a[b", "key:26,91"},
        // The time of day: once, first, two digits a field, within the clock's ranges.
        {"Up time:08:15:30.25", "time:08:15:30.25", "once"},
        {"wait:5 time:08:15:30.25", "time:08:15:30.25", "once"},
        {"time:08:15:30.25 time:08:15:30.25", "time:08:15:30.25", "once"},
        {"[time:08:15:30.25 Up]", "[time:08:15:30.25", "once"},
        {"time:24:00:00.00", "time:24:00:00.00", "HH:MM:SS.hh"},
        {"time:08:60:00.00", "time:08:60:00.00", "HH:MM:SS.hh"},
        {"time:8:15:30.25", "time:8:15:30.25", "HH:MM:SS.hh"},
        {"time:08:15:30", "time:08:15:30", "HH:MM:SS.hh"},
        {"time:08-15:30.25", "time:08-15:30.25", "HH:MM:SS.hh"},
        // Clicks: on the picture, two numbers, a step of their own.
        {"click:320,0", "click:320,0", "click:X,Y"},
        {"click:0,200", "click:0,200", "click:X,Y"},
        {"click:1", "click:1", "click:X,Y"},
        {"click:1,2,3", "click:1,2,3", "click:X,Y"},
        {"click:+1,2", "click:+1,2", "click:X,Y"},
        {"click:1000,1", "click:1000,1", "click:X,Y"},
        {"[click:1,1]", "[click:1,1]", "inside [ ]"},
        {"[Up click:1,1]", "click:1,1]", "inside [ ]"},
        // Any pair: two decimal numbers of the buffer's bytes, scan code first, and nothing held with it.
        {"key:256,0", "key:256,0", "0 to 255"},
        {"key:0,256", "key:0,256", "0 to 255"},
        {"key:1000,1", "key:1000,1", "0 to 255"},
        {"key:0255,1", "key:0255,1", "0 to 255"},
        {"key:", "key:", "0 to 255"},
        {"key:28", "key:28", "0 to 255"},
        {"key:28,", "key:28,", "0 to 255"},
        {"key:,13", "key:,13", "0 to 255"},
        {"key:28,13,0", "key:28,13,0", "0 to 255"},
        {"key:-1,13", "key:-1,13", "0 to 255"},
        {"key:+28,13", "key:+28,13", "0 to 255"},
        {"key:0x1C,13", "key:0x1C,13", "0 to 255"},
        {"key:28;13", "key:28;13", "0 to 255"},
        {"[Up key:300,1]", "key:300,1]", "0 to 255"},
        {"Shift+key:28,13", "Shift+key:28,13", "no Shift+"},
        {"Key:28,13", "Key:28,13"},
    };
    for (const Case& c : cases) {
        std::vector<formats::ScriptStep> steps;
        std::string bad, reason;
        EXPECT_FALSE(formats::ParseKeyScript(c.text, steps, bad, nullptr, &reason)) << c.text;
        EXPECT_EQ(bad, c.token) << c.text;
        EXPECT_NE(reason.find(c.about), std::string::npos) << c.text << ": " << reason;
        EXPECT_EQ(reason.find('\n'), std::string::npos) << c.text;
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
