// Palette: entry access, snapshots, and the fades step by step and in time.
#include "screen/palette.h"

#include <gtest/gtest.h>

#include "support/machine.h"
#include "support/picture.h"

using namespace testing_support;

namespace {

// Drives the palette code on a headless machine whose DAC, frame count and virtual clock can be
// read back. Each test calls FreshGraphicsMachine first, so colours and counters start from a
// known state, then runs a fade or a wait and compares the entries, frames or nanoseconds. FadeIn
// climbs toward the copy taken by SaveFadeTarget, so the target has to be saved before the palette
// is changed.
bool Same(DacColor a, DacColor b) { return a.red == b.red && a.green == b.green && a.blue == b.blue; }

void FillDac(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would not
    // end.
    for (int i = 0; i < 256; ++i) SetDacEntry(static_cast<std::uint8_t>(i), r, g, b);
}

constexpr std::uint64_t kMs = 1000000;

TEST(FadeOutTest, OneStepAndSixtyThreeSteps) {
    FreshGraphicsMachine();
    SetDacEntry(7, 63, 0, 20);
    FadeOutStep();
    // A component already at 0 stays there instead of wrapping; 63 becomes 62 and 20 becomes 19.
    EXPECT_TRUE(Same(Entry(7), {62, 0, 19}));
    // One step is already done, so 62 more make 63, just enough to bring the largest component to
    // 0.
    for (int i = 1; i < 63; ++i) FadeOutStep();
    EXPECT_TRUE(Same(Entry(7), {0, 0, 0}));
}

TEST(FadeOutTest, PausesSixtyThreeTimesEvenOnBlack) {
    // A non-zero delay passes time without counting frames: 63 pauses of 5 ms are 315,000,000 ns.
    struct Case {
        std::uint16_t delay;
        std::uint64_t frames, ns;
    } cases[] = {{5, 0, 63 * 5 * kMs}, {8, 0, 63 * 8 * kMs}};
    for (const Case& c : cases) {
        FreshGraphicsMachine();
        FillDac(0, 0, 0);
        FadeOut(c.delay);
        EXPECT_EQ(headless::Frames(), c.frames);
        EXPECT_EQ(headless::VirtualNs(), c.ns);
        for (int i = 0; i < 256; ++i) ASSERT_TRUE(Same(Entry(i), {0, 0, 0}));
    }
    FreshGraphicsMachine();
    // With a delay of 0 each of the 63 pauses is a retrace instead.
    FadeOut(0);
    EXPECT_EQ(headless::Frames(), 63u);
    for (int i = 0; i < 256; ++i) ASSERT_TRUE(Same(Entry(i), {0, 0, 0})) << i;
}

TEST(FadeInTest, FromBlackReachesTheTargetInSixtyFourRetraces) {
    FreshGraphicsMachine();
    SetDacEntry(250, 10, 0, 20);
    SetDacEntry(15, 63, 63, 63);
    SaveFadeTarget();
    BlackOutPalette();
    // BlackOutPalette waits for a retrace of its own, so the count starts after it.
    const std::uint64_t before = headless::Frames();
    FadeIn();
    EXPECT_EQ(headless::Frames() - before, 64u);
    EXPECT_TRUE(Same(Entry(250), {10, 0, 20}));
    EXPECT_TRUE(Same(Entry(15), {63, 63, 63}));
    EXPECT_TRUE(Same(Entry(2), {0, 42, 0}));
}

TEST(FadeInTest, NeverLowersAComponent) {
    FreshGraphicsMachine();
    SetDacEntry(3, 10, 10, 10);
    SaveFadeTarget();
    // Against the saved 10, red is above, green below and blue equal, so one step moves only
    // green, from 5 to 6.
    SetDacEntry(3, 20, 5, 10);
    FadeInStep();
    EXPECT_TRUE(Same(Entry(3), {20, 6, 10}));
    FadeIn();
    EXPECT_TRUE(Same(Entry(3), {20, 10, 10}));
}

TEST(FadeInTest, AtTargetChangesNothingAndStillTakesSixtyFourFrames) {
    FreshGraphicsMachine();
    SaveFadeTarget();
    FadeIn();
    EXPECT_EQ(headless::Frames(), 64u);
    EXPECT_TRUE(Same(Entry(12), {63, 21, 21}));
    EXPECT_TRUE(Same(Entry(20), {14, 14, 14}));
}

TEST(BlackOutTest, WaitsOneRetraceAndLeavesTheFramebuffer) {
    FreshGraphicsMachine();
    pc::videoWindow[1234] = 77;
    BlackOutPalette();
    EXPECT_EQ(headless::Frames(), 1u);
    EXPECT_EQ(pc::videoWindow[1234], 77);
    for (int i = 0; i < 256; ++i) ASSERT_TRUE(Same(Entry(i), {0, 0, 0}));
}

// Runs first in this program: StartPalette is still all zero.
TEST(StartPaletteTest, RestoreBeforeSaveIsBlackThenRestoresTheSaved) {
    FreshGraphicsMachine();
    RestoreStartPalette();
    EXPECT_TRUE(Same(Entry(15), {0, 0, 0}));
    // The restore has just blackened the palette; the mode reset brings the default colours back
    // to be saved.
    pc::VgaResetForMode(pc::kModeGraphics);
    SaveStartPalette();
    FillDac(1, 2, 3);
    RestoreStartPalette();
    EXPECT_TRUE(Same(Entry(15), {63, 63, 63}));
    EXPECT_TRUE(Same(Entry(25), {32, 32, 32}));
}

TEST(EntryAccess, ReadsBackWhatWasWritten) {
    FreshGraphicsMachine();
    for (int i = 0; i < 256; ++i) SetDacEntry(static_cast<std::uint8_t>(i), i % 64, (i * 7) % 64, 63 - i % 64);
    for (int i = 0; i < 256; ++i) {
        ASSERT_TRUE(Same(Entry(i), {static_cast<std::uint8_t>(i % 64), static_cast<std::uint8_t>((i * 7) % 64),
                                    static_cast<std::uint8_t>(63 - i % 64)}));
    }
}

TEST(WaitRetraceTest, ReturnsAtTheStartOfTheNextFrame) {
    FreshGraphicsMachine();
    WaitRetrace();
    const std::uint64_t first = headless::VirtualNs();
    EXPECT_EQ(first, 14268185u);  // ceil(10^12 / 70086) ns
    WaitRetrace();                // entered right at a frame start: waits a whole frame
    EXPECT_NEAR(static_cast<double>(headless::VirtualNs() - first), 1e9 / 70.086, 1.0);
    // Two waits are done, so 4198 more make 4200 frames, about 59.93 s.
    for (int i = 2; i < 4200; ++i) WaitRetrace();
    EXPECT_NEAR(headless::VirtualNs() / 1e9, 4200 / 70.086, 1e-6);
}

}  // namespace
