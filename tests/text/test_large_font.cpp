// The large font: the glyph table's shape rules, exact drawing of every glyph, the advances and kerning,
// the erase cell and the pen.
#include "text/large_font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/vga.h"
#include "support/picture.h"
#include "text/large_glyphs.h"

namespace {

using testing_support::FillPattern;
using testing_support::Picture;
using testing_support::Snapshot;

void Draw(int x, int y, std::uint8_t colour, const std::string& text) {
    SetLargePen(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y));
    SetLargeColour(colour);
    DrawLargeText(MakeText(text.c_str()));
}

const LargeGlyph* Find(std::uint8_t code) {
    for (const LargeGlyph& g : kLargeGlyphs)
        if (g.code == code) return &g;
    return nullptr;
}

struct InkBox {
    int left = kLargeGlyphWidth, right = -1, top = kLargeGlyphHeight, bottom = -1;
};

InkBox BoxOf(const LargeGlyph& g) {
    InkBox box;
    for (int j = 0; j < kLargeGlyphHeight; ++j)
        for (int i = 0; i < kLargeGlyphWidth; ++i)
            if (g.rows[j][i] == '#') {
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

TEST(LargeGlyphTableTest, SeventyTwoDistinctGlyphsInkedWithinColumns1To25AndRows1To28) {
    std::set<int> expected;
    for (int c = 'A'; c <= 'Z'; ++c) expected.insert(c);
    for (int c = 'a'; c <= 'z'; ++c) expected.insert(c);
    for (int c = '0'; c <= '9'; ++c) expected.insert(c);
    for (int c : {143, 142, 153, 134, 132, 148, 39, 41, 45, 58}) expected.insert(c);

    std::set<int> codes;
    std::set<std::string> pictures;
    for (const LargeGlyph& g : kLargeGlyphs) {
        SCOPED_TRACE("code " + std::to_string(g.code));
        codes.insert(g.code);
        std::string picture;
        for (int j = 0; j < kLargeGlyphHeight; ++j) {
            ASSERT_NE(g.rows[j], nullptr) << "row " << j;
            ASSERT_EQ(std::strlen(g.rows[j]), static_cast<std::size_t>(kLargeGlyphWidth)) << "row " << j;
            ASSERT_EQ(std::strspn(g.rows[j], "#."), static_cast<std::size_t>(kLargeGlyphWidth)) << "row " << j;
            picture += g.rows[j];
        }
        pictures.insert(picture);
        const InkBox box = BoxOf(g);
        ASSERT_GE(box.right, 0) << "no ink";
        EXPECT_GE(box.left, 1);
        EXPECT_LE(box.right, 25);
        EXPECT_GE(box.top, 1);
        EXPECT_LE(box.bottom, 28);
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
        const LargeGlyph* g = Find(static_cast<std::uint8_t>(c.code));
        ASSERT_NE(g, nullptr) << c.code;
        const InkBox box = BoxOf(*g);
        EXPECT_EQ(box.left, c.left) << c.code;
        EXPECT_EQ(box.right, c.right) << c.code;
    }
}

TEST(LargeGlyphTableTest, TheCapitalAIsTheFacesModel) {
    const char* rows[] = {
        "...........######.........", "...........######.........", "..........#######.........",
        "..........########........", "..........########........", ".........#########........",
        ".........##.######........", ".........##..######.......", ".........##..######.......",
        "........##...######.......", "........##...#######......", "........##....######......",
        ".......###....######......", ".......##.....######......", ".......##############.....",
        "......###############.....", "......##.......######.....", "......##.......######.....",
        "......##........######....", ".....###........######....", ".....##.........######....",
    };
    const LargeGlyph* a = Find('A');
    ASSERT_NE(a, nullptr);
    for (int j = 0; j < 8; ++j) EXPECT_STREQ(a->rows[j], "..........................") << "row " << j;
    for (int j = 8; j < kLargeGlyphHeight; ++j) EXPECT_STREQ(a->rows[j], rows[j - 8]) << "row " << j;
}

// Drawing a glyph changes exactly its ink pixels, at column pen x + i and row pen y + j of cell (i, j).
TEST_F(LargeFontTest, EveryGlyphDrawsExactlyItsInk) {
    for (const LargeGlyph& g : kLargeGlyphs) {
        FillPattern();
        Picture expected = Snapshot();
        for (int j = 0; j < kLargeGlyphHeight; ++j)
            for (int i = 0; i < kLargeGlyphWidth; ++i)
                if (g.rows[j][i] == '#') expected[(60 + j) * 320 + 40 + i] = 250;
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
        const LargePen pen = GetLargePen();
        EXPECT_EQ(pen.x, x) << c.text;
        EXPECT_EQ(pen.y, 100) << c.text;
        EXPECT_EQ(pen.colour, 4) << c.text;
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
    EXPECT_EQ(GetLargePen().x, 32);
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
    const LargePen pen = GetLargePen();
    EXPECT_EQ(pen.x, 70);
    EXPECT_EQ(pen.y, 40);
    EXPECT_EQ(pen.colour, 4);
}

TEST_F(LargeFontTest, CallersTextIsNotChanged) {
    const ShortText text = MakeText("Voittaja on (1) \x84\x94_");
    ShortText copy = text;
    SetLargePen(1, 1);
    DrawLargeText(copy);
    EXPECT_EQ(std::memcmp(&copy, &text, sizeof text), 0);
}

TEST_F(LargeFontTest, PenWrapsAtTheSixteenBitLimit) {
    SetLargePen(32760, 0);
    DrawLargeText(MakeText("WW"));
    EXPECT_EQ(GetLargePen().x, -32720);
}

}  // namespace
