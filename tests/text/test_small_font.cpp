// The small font: its pictures, the fixed pitch, transparency, the erase block and the pen.
#include "text/small_font.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/vga.h"
#include "support/pen_probe.h"
#include "support/picture.h"
#include "text/small_glyphs.h"

namespace {

using testing_support::FillPattern;
using testing_support::Picture;
using testing_support::SeenPen;
using testing_support::Snapshot;

// The pen, seen through an A drawn at it: the A's first ink cell is column 1 of row 0.
SeenPen PenNow() { return testing_support::SeePen(DrawSmallText, "A", 1, 0); }

void Draw(int x, int y, std::uint8_t colour, const char* text) {
    SetSmallPen(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y));
    SetSmallColour(colour);
    DrawSmallText(MakeText(text));
}

// Where text puts ink, found by drawing it once on a cleared screen.
std::vector<bool> InkOf(int x, int y, const char* text) {
    std::memset(pc::videoWindow, 0, 64000);
    Draw(x, y, 1, text);
    std::vector<bool> ink(64000);
    for (int i = 0; i < 64000; ++i) ink[i] = pc::videoWindow[i] == 1;
    return ink;
}

// The check that every glyph table passes when it is compiled rejects each way a picture can be
// drawn wrong: a row short, long or missing, a cell of another character, a code given twice.
// clang-format off
constexpr SmallGlyph kGood[] = {{'A', {".#.", "#.#", "#.#", "###", "#.#"}}, {'B', {"##.", "#.#", "##.", "#.#", "##."}}};
constexpr SmallGlyph kShortRow[] = {{'A', {".#.", "#.#", "#.", "###", "#.#"}}};
constexpr SmallGlyph kLongRow[] = {{'A', {".#.", "#.#", "#.#.", "###", "#.#"}}};
constexpr SmallGlyph kMissingRow[] = {{'A', {".#.", "#.#", "#.#", "###"}}};
constexpr SmallGlyph kOtherCell[] = {{'A', {".#.", "#.#", "#x#", "###", "#.#"}}};
constexpr SmallGlyph kCodeTwice[] = {{'A', {".#.", "#.#", "#.#", "###", "#.#"}}, {'A', {"##.", "#.#", "##.", "#.#", "##."}}};
// clang-format on
static_assert(WellFormed(kGood));
static_assert(!WellFormed(kShortRow) && !WellFormed(kLongRow) && !WellFormed(kMissingRow));
static_assert(!WellFormed(kOtherCell) && !WellFormed(kCodeTwice));

class SmallFontTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::memset(pc::videoWindow, 0, pc::kVideoWindowSize);
        SetSmallPen(0, 0);
        SetSmallColour(0);
    }
};

TEST_F(SmallFontTest, GlyphsHaveTheirPictures) {
    // clang-format off
    struct Case {
        const char* text;
        const char* rows[5];
    } cases[] = {
        {"A", {".#.", "#.#", "#.#", "###", "#.#"}},
        {"a", {".#.", "#.#", "#.#", "###", "#.#"}},
        {"{", {"#.#", ".#.", "#.#", "###", "#.#"}},  // ISO 646-FI ä, drawn as Ä
        {"|", {"#.#", ".#.", "#.#", "#.#", ".#."}},  // ISO 646-FI ö, drawn as Ö
        {"Y", {"#.#", "#.#", ".#.", ".#.", ".#."}},
        {"5", {"###", "#..", "##.", "..#", "##."}},
        {"/", {"..#", "...", ".#.", "...", "#.."}},
        {":", {"...", ".#.", "...", ".#.", "..."}},
    };
    // clang-format on
    for (const Case& c : cases) {
        std::memset(pc::videoWindow, 0, 64000);
        Draw(10, 20, 9, c.text);
        Picture expected(64000, 0);
        for (int j = 0; j < 5; ++j)
            for (int i = 0; i < 3; ++i)
                if (c.rows[j][i] == '#') expected[(20 + j) * 320 + 10 + i] = 9;
        EXPECT_EQ(Snapshot(), expected) << c.text;
    }
}

TEST_F(SmallFontTest, EveryCharacterAdvancesFour) {
    const char* texts[] = {"", "A", " ", ",", "\x84", "_", "~", "Enter: Piirt{{ merkin", "Pisteet: ", "abc XYZ 0123"};
    for (const char* text : texts) {
        Draw(100, 50, 7, text);
        EXPECT_EQ(PenNow(), (SeenPen{100 + 4 * static_cast<int>(std::strlen(text)), 50, 7})) << text;
    }

    Draw(5, 192, 26, "Nuolet: liikuttaa");
    EXPECT_EQ(PenNow(), (SeenPen{73, 192, 26}));
}

TEST_F(SmallFontTest, CodesWithoutGlyphChangeNoPixel) {
    FillPattern();
    const Picture before = Snapshot();
    const char* texts[] = {" ", ",", "\x84", "\x8e", "[", "\\", "]", "}", "!", "(", "\xff", "\r"};
    for (const char* text : texts) {
        Draw(40, 40, 3, text);
        EXPECT_EQ(Snapshot(), before) << static_cast<int>(static_cast<std::uint8_t>(text[0]));
    }
}

TEST_F(SmallFontTest, LowerCaseDrawsCapitals) {
    Draw(2, 2, 5, "nuolet: liikuttaa {|");
    const Picture lower = Snapshot();
    std::memset(pc::videoWindow, 0, 64000);
    Draw(2, 2, 5, "NUOLET: LIIKUTTAA {|");
    EXPECT_EQ(lower, Snapshot());
}

TEST_F(SmallFontTest, InkOverMulticolouredBackgroundChangesOnlyInkPixels) {
    const char* text = "VIIVARUUTU 2: PIIRT{ |-./ 0123456789 QWXZ";
    const std::vector<bool> ink = InkOf(3, 7, text);
    for (std::uint8_t colour : {std::uint8_t{5}, std::uint8_t{0}}) {
        FillPattern();
        Picture expected = Snapshot();
        for (int i = 0; i < 64000; ++i)
            if (ink[i]) expected[i] = colour;
        Draw(3, 7, colour, text);
        EXPECT_EQ(Snapshot(), expected) << "colour " << int{colour};
    }
}

TEST_F(SmallFontTest, UnderscoreErasesAFourBySixBlockInColourZero) {
    const std::vector<bool> ink = InkOf(14, 20, "A");
    FillPattern();
    Picture expected = Snapshot();
    for (int y = 20; y < 26; ++y)
        for (int x = 10; x < 14; ++x) expected[y * 320 + x] = 0;
    for (int i = 0; i < 64000; ++i)
        if (ink[i]) expected[i] = 77;
    Draw(10, 20, 77, "_A");
    EXPECT_EQ(Snapshot(), expected);
    EXPECT_EQ(PenNow(), (SeenPen{18, 20, 77}));
}

TEST_F(SmallFontTest, PenPersistsAcrossCallsAndColours) {
    const std::vector<bool> first = InkOf(20, 30, "1: ");
    const std::vector<bool> second = InkOf(32, 30, "7");
    std::memset(pc::videoWindow, 0, 64000);

    SetSmallColour(12);
    SetSmallPen(20, 30);  // keeps the colour
    DrawSmallText(MakeText("1: "));
    SetSmallColour(2);  // keeps the position
    DrawSmallText(MakeText("7"));

    Picture expected(64000, 0);
    for (int i = 0; i < 64000; ++i) expected[i] = first[i] ? 12 : second[i] ? 2 : 0;
    EXPECT_EQ(Snapshot(), expected);
    EXPECT_EQ(PenNow(), (SeenPen{36, 30, 2}));
}

// 32762 + 3 * 4 wraps to -32762, which lies at window offset 32774: row 102, column 134.
TEST_F(SmallFontTest, PenWrapsAtTheSixteenBitLimit) {
    SetSmallColour(7);
    SetSmallPen(32762, 0);
    DrawSmallText(MakeText("ABC"));
    EXPECT_EQ(PenNow(), (SeenPen{134, 102, 7}));
}

}  // namespace
