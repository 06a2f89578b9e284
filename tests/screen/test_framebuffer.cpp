// Framebuffer primitives: line pixel sets, the 16-bit wrap, and the exact ranges of fills and clears.
#include "screen/framebuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "support/machine.h"

using namespace testing_support;

namespace {

using Points = std::vector<std::pair<int, int>>;

// Pixels a line writes, in the order it writes them, found by drawing each pixel in its own colour.
Points LinePixels(int x1, int y1, int x2, int y2) {
    FreshGraphicsMachine();
    DrawLine(static_cast<std::int16_t>(x1), static_cast<std::int16_t>(y1), static_cast<std::int16_t>(x2),
             static_cast<std::int16_t>(y2), 1);
    Points set;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            if (Pixel(x, y) == 1) set.push_back({x, y});
    return set;
}

Points Sorted(Points p) {
    std::sort(p.begin(), p.end(),
              [](auto a, auto b) { return std::make_pair(a.second, a.first) < std::make_pair(b.second, b.first); });
    return p;
}

TEST(DrawLineTest, PixelSetsAndEndPointOrder) {
    struct Case {
        int x1, y1, x2, y2;
        Points pixels;
    } cases[] = {
        {0, 0, 4, 1, {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}}},
        {4, 1, 0, 0, {{4, 1}, {3, 1}, {2, 1}, {1, 0}, {0, 0}}},
        {0, 0, 5, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
        {7, 7, 7, 7, {{7, 7}}},
        {3, 3, 0, 0, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {0, 0, 2, 3, {{0, 0}, {1, 1}, {1, 2}, {2, 3}}},  // dy = dx + 1: y-major
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LinePixels(c.x1, c.y1, c.x2, c.y2), Sorted(c.pixels))
            << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
    }
}

TEST(DrawLineTest, GridLinesHaveTheirLengths) {
    EXPECT_EQ(LinePixels(10, 20, 310, 20).size(), 301u);
    EXPECT_EQ(LinePixels(10, 20, 10, 190).size(), 171u);
    EXPECT_EQ(LinePixels(0, 0, 40, 40).size(), 41u);
}

TEST(PutPixelTest, ColumnPastTheEdgeContinuesOnTheNextRow) {
    FreshGraphicsMachine();
    PutPixel(320, 5, 9);
    EXPECT_EQ(Pixel(0, 6), 9);
    PutPixel(319, 199, 8);
    EXPECT_EQ(pc::videoWindow[63999], 8);
    // Row 204, column 256 is offset 65536: the 16-bit offset wraps to 0.
    PutPixel(256, 204, 7);
    EXPECT_EQ(pc::videoWindow[0], 7);
    EXPECT_EQ(GetPixel(256, 204), 7);
}

TEST(PutPixelTest, RowsOutsideTheScreenWrapTheSixteenBitOffset) {
    // Offsets worked out by hand: 256 * 320 + 5 = 81925 = 65536 + 16389, and 16389 is row 51, column 69;
    // row -1 is 65536 - 320, in the memory past the visible picture.
    const struct {
        int x, y;
        unsigned offset;
    } cases[] = {{5, 256, 16389}, {0, 256, 16384}, {5, -1, 65221}, {319, -1, 65535}, {320, -1, 0}};
    for (const auto& c : cases) {
        FreshGraphicsMachine();
        PutPixel(static_cast<std::int16_t>(c.x), static_cast<std::int16_t>(c.y), 77);
        EXPECT_EQ(pc::videoWindow[c.offset], 77) << c.x << "," << c.y;
        EXPECT_EQ(GetPixel(static_cast<std::int16_t>(c.x), static_cast<std::int16_t>(c.y)), 77) << c.x << "," << c.y;
        int written = 0;
        for (unsigned i = 0; i < 65536; ++i) written += pc::videoWindow[i] == 77;
        EXPECT_EQ(written, 1) << c.x << "," << c.y;
    }
}

TEST(DrawLineTest, StartsAtTheSixteenBitOffsetOfAnyRow) {
    // From row 256 the walk starts at offset 16384 (row 51, column 64). Row -1 from column 318 starts at
    // 65534, past the picture, and its third pixel wraps to offset 0.
    EXPECT_EQ(LinePixels(0, 256, 3, 256), (Points{{64, 51}, {65, 51}, {66, 51}, {67, 51}}));
    EXPECT_EQ(LinePixels(318, -1, 322, -1), (Points{{0, 0}, {1, 0}, {2, 0}}));
    EXPECT_EQ(pc::videoWindow[65534], 1);
    EXPECT_EQ(pc::videoWindow[65535], 1);
}

TEST(PutPixelTest, EveryColourReadsBack) {
    FreshGraphicsMachine();
    for (int c = 0; c < 256; ++c) {
        PutPixel(17, 33, static_cast<std::uint8_t>(c));
        ASSERT_EQ(GetPixel(17, 33), c);
    }
}

TEST(FillAndClear, ExactRanges) {
    FreshGraphicsMachine();
    pc::videoWindow[64000] = 0xAA;
    pc::videoWindow[65535] = 0xBB;
    FillScreen(250);
    EXPECT_EQ(pc::videoWindow[0], 250);
    EXPECT_EQ(pc::videoWindow[63999], 250);
    EXPECT_EQ(pc::videoWindow[64000], 0xAA);
    EXPECT_EQ(pc::videoWindow[65535], 0xBB);

    pc::videoWindow[65531] = 5;
    pc::videoWindow[65532] = 6;
    ClearVideoMemory();
    EXPECT_EQ(pc::videoWindow[0], 0);
    EXPECT_EQ(pc::videoWindow[64000], 0);
    EXPECT_EQ(pc::videoWindow[65531], 0);
    EXPECT_EQ(pc::videoWindow[65532], 6);
    EXPECT_EQ(pc::videoWindow[65535], 0xBB);
}

TEST(SetVideoModeTest, GraphicsModeClearsAndLoadsTheDefaultPalette) {
    FreshGraphicsMachine();
    pc::videoWindow[100] = 3;
    pc::DacWrite(2, 1, 1, 1);
    SetVideoMode(0x13);
    EXPECT_EQ(pc::videoWindow[100], 0);
    std::uint8_t r, g, b;
    pc::DacRead(2, r, g, b);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(g, 42);
    EXPECT_EQ(b, 0);
}

}  // namespace
