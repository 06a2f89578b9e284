// The large font: its repertoire, the title as the game's own picture shows it, exact drawing of every
// glyph, the advances and kerning, the erase cell and the pen.
#include "text/large_font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "formats/png_file.h"
#include "platform/vga.h"
#include "support/pen_probe.h"
#include "support/picture.h"
#include "text/large_glyphs.h"

namespace {

using testing_support::FillPattern;
using testing_support::Picture;
using testing_support::SeenPen;
using testing_support::Snapshot;

void Draw(int x, int y, std::uint8_t colour, const std::string& text) {
    SetLargePen(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y));
    SetLargeColour(colour);
    DrawLargeText(MakeText(text.c_str()));
}

// The pen, seen through an A drawn at it: the A's first ink cell is column 11 of row 8.
SeenPen PenNow() { return testing_support::SeePen(DrawLargeText, "A", 11, 8); }

struct InkBox {
    int left = LargeGlyph::kWidth, right = -1, top = LargeGlyph::kHeight, bottom = -1;
};

InkBox BoxOf(const LargeGlyph& g) {
    InkBox box;
    for (int j = 0; j < LargeGlyph::kHeight; ++j)
        for (int i = 0; i < LargeGlyph::kWidth; ++i)
            if (g.Ink(i, j)) {
                box.left = std::min(box.left, i);
                box.right = std::max(box.right, i);
                box.top = std::min(box.top, j);
                box.bottom = std::max(box.bottom, j);
            }
    return box;
}

class LargeFontTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::memset(pc::videoWindow, 0, pc::kVideoWindowSize);
        SetLargePen(0, 0);
        SetLargeColour(0);
    }
};

// The rows' sizes and the clear column 0 and row 0 are checked when the table is compiled.
TEST(LargeGlyphTableTest, SeventyTwoCodesEachWithAPictureOfItsOwn) {
    std::set<int> expected;
    for (int c = 'A'; c <= 'Z'; ++c) expected.insert(c);
    for (int c = 'a'; c <= 'z'; ++c) expected.insert(c);
    for (int c = '0'; c <= '9'; ++c) expected.insert(c);
    for (int c : {143, 142, 153, 134, 132, 148, 39, 41, 45, 58}) expected.insert(c);

    std::set<int> codes;
    std::set<std::string> pictures;
    for (const LargeGlyph& g : kLargeGlyphs) {
        codes.insert(g.code);
        std::string picture;
        for (const char* row : g.rows) picture += row;
        pictures.insert(picture);
        EXPECT_GE(BoxOf(g).right, 0) << "no ink in code " << int{g.code};
    }
    EXPECT_EQ(codes, expected);
    EXPECT_EQ(pictures.size(), static_cast<std::size_t>(kLargeGlyphCount)) << "two codes share a picture";
}

TEST(LargeGlyphTableTest, NarrowAndWideLettersFitTheirAdvances) {
    struct Case {
        char code;
        int left, right;
    } cases[] = {{'I', 10, 15}, {'i', 11, 16}, {'l', 11, 16}, {'W', 1, 25}};
    for (const Case& c : cases) {
        const LargeGlyph* g = FindGlyph(kLargeGlyphs, static_cast<std::uint8_t>(c.code));
        ASSERT_NE(g, nullptr) << c.code;
        const InkBox box = BoxOf(*g);
        EXPECT_EQ(box.left, c.left) << c.code;
        EXPECT_EQ(box.right, c.right) << c.code;
    }
}

// The title screen of the first-move run: its bright "VIIVARUUTU 2" at (20, 10) is the only white in
// rows 0 to 39 (the shadow is grey, the stripes blue and green). The font must draw exactly those pixels.
TEST_F(LargeFontTest, TheTitleIsThePictureOfTheFirstRun) {
    std::vector<std::uint8_t> rgb;
    int width = 0, height = 0;
    ASSERT_TRUE(formats::ReadPng(TITLE_PICTURE, rgb, width, height)) << TITLE_PICTURE;
    ASSERT_EQ(width, 320);
    ASSERT_EQ(height, 200);

    Draw(20, 10, 15, "VIIVARUUTU 2");
    int inked = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 320; ++x) {
            const std::uint8_t* p = &rgb[static_cast<std::size_t>(y * 320 + x) * 3];
            const bool white = p[0] == 255 && p[1] == 255 && p[2] == 255;
            const bool ink = pc::videoWindow[y * 320 + x] == 15;
            inked += ink;
            ASSERT_EQ(ink, white) << "at " << x << ", " << y;
        }
    }
    EXPECT_GT(inked, 1000);
}

// Drawing a glyph changes exactly its ink pixels, at column pen x + i and row pen y + j of cell (i, j).
TEST_F(LargeFontTest, EveryGlyphDrawsExactlyItsInk) {
    for (const LargeGlyph& g : kLargeGlyphs) {
        FillPattern();
        Picture expected = Snapshot();
        for (int j = 0; j < LargeGlyph::kHeight; ++j)
            for (int i = 0; i < LargeGlyph::kWidth; ++i)
                if (g.Ink(i, j)) expected[(60 + j) * 320 + 40 + i] = 250;
        Draw(40, 60, 250, std::string(1, static_cast<char>(g.code)));
        EXPECT_EQ(Snapshot(), expected) << "code " << int{g.code};
    }
}

// Each case lists the advance of every character; the text must draw the same picture as its
// characters drawn one by one at the positions those advances give.
TEST_F(LargeFontTest, AdvancesAndKerning) {
    struct Case {
        std::string text;
        std::vector<int> advances;
    } cases[] = {
        {"", {}},
        {"II", {18, 18}},
        {"AI", {18, 18}},
        {"AB", {22, 22}},
        {"WI", {28, 18}},
        {"I1", {18, 22}},
        {"1I", {18, 18}},
        {"Ai", {22, 14}},
        {"aI", {20, 18}},
        {"ni", {14, 14}},
        {"wi", {27, 14}},
        {"iI", {14, 18}},
        {"m", {20}},
        {"W", {28}},
        {"(1)", {0, 22, 18}},
        {"A.B,C", {22, 0, 22, 0, 22}},
        {"{|", {0, 0}},
        {" ", {27}},
        {"'-):", {22, 15, 18, 17}},
        {"_", {22}},
        {"\x8f\x8e\x99I", {22, 22, 22, 18}},  // only a capital A to Z or a digit narrows before I
        {"\x86\x84\x94i", {20, 20, 20, 14}},
        {"Voittaja on 1", {22, 14, 14, 20, 20, 20, 20, 20, 27, 20, 20, 27, 22}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(c.text.size(), c.advances.size()) << c.text;
        std::memset(pc::videoWindow, 0, 64000);
        int x = 2;
        for (std::size_t n = 0; n < c.text.size(); ++n) {
            Draw(x, 100, 4, c.text.substr(n, 1));
            x += c.advances[n];
        }
        const Picture expected = Snapshot();

        std::memset(pc::videoWindow, 0, 64000);
        Draw(2, 100, 4, c.text);
        EXPECT_EQ(Snapshot(), expected) << c.text;
        EXPECT_EQ(PenNow(), (SeenPen{x, 100, 4})) << c.text;
    }
}

TEST_F(LargeFontTest, CodesWithoutGlyphChangeNoPixel) {
    FillPattern();
    const Picture before = Snapshot();
    const char* texts[] = {" ", "(", ".", ",", "{", "|", "!", "\r", "\xff", "\x81"};
    for (const char* text : texts) {
        Draw(40, 40, 3, text);
        EXPECT_EQ(Snapshot(), before) << static_cast<int>(static_cast<std::uint8_t>(text[0]));
    }
}

TEST_F(LargeFontTest, UnderscoreErasesTheCellOnePixelRightAndDown) {
    FillPattern();
    Picture expected = Snapshot();
    for (int y = 21; y <= 49; ++y)
        for (int x = 11; x <= 36; ++x) expected[y * 320 + x] = 0;
    Draw(10, 20, 99, "_");
    EXPECT_EQ(Snapshot(), expected);
    EXPECT_EQ(PenNow(), (SeenPen{32, 20, 99}));
}

// The last character of a text is not kerned against the first of the next call.
TEST_F(LargeFontTest, PenPersistsAcrossCallsAndColours) {
    Draw(30, 40, 3, "A");
    Draw(52, 40, 4, "I");
    const Picture expected = Snapshot();
    std::memset(pc::videoWindow, 0, 64000);

    SetLargeColour(3);
    SetLargePen(30, 40);  // keeps the colour
    DrawLargeText(MakeText("A"));
    SetLargeColour(4);  // keeps the position
    DrawLargeText(MakeText("I"));

    EXPECT_EQ(Snapshot(), expected);
    EXPECT_EQ(PenNow(), (SeenPen{70, 40, 4}));
}

// 32760 + 2 * 28 wraps to -32720, which lies at window offset 32816: row 102, column 176.
TEST_F(LargeFontTest, PenWrapsAtTheSixteenBitLimit) {
    SetLargeColour(7);
    SetLargePen(32760, 0);
    DrawLargeText(MakeText("WW"));
    EXPECT_EQ(PenNow(), (SeenPen{176, 102, 7}));
}

}  // namespace
