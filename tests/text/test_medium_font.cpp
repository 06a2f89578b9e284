// The medium font: its pictures, the advances, the box of the underscore, transparency and the pen.
#include "text/medium_font.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/vga.h"
#include "screen/framebuffer.h"
#include "support/pen_probe.h"
#include "support/picture.h"

namespace {

using testing_support::FillPattern;
using testing_support::Picture;
using testing_support::SeenPen;
using testing_support::Snapshot;

// The pen, seen through an A drawn at it: the A's first ink cell is column 2 of row 1.
SeenPen PenNow() { return testing_support::SeePen(DrawMediumText, "A", 2, 1); }

// The casts take plain ints such as row -5 or row 255 down to the pen's 16 bits. The pen is set
// before the text, so tests of a pen carried from one call to the next use the setters directly
// instead.
void Draw(int x, int y, std::uint8_t colour, const std::string& text) {
    SetMediumPen(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y));
    SetMediumColour(colour);
    DrawMediumText(MakeText(text.c_str()));
}

// Where text puts ink, found by drawing it once on a cleared screen.
std::vector<bool> InkOf(int x, int y, const std::string& text) {
    std::memset(pc::videoWindow, 0, 64000);
    // Colour 1 on a screen of zeros marks the ink. The clearing destroys what was on the screen,
    // so callers collect their ink maps before they fill the background.
    Draw(x, y, 1, text);
    std::vector<bool> ink(64000);
    for (int i = 0; i < 64000; ++i) ink[i] = pc::videoWindow[i] == 1;
    return ink;
}

// Window, pen and colour are global and outlive a test, so SetUp resets all three. It clears the
// whole window, not just the 64000 visible bytes, because the last test compares all of it.
class MediumFontTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::memset(pc::videoWindow, 0, pc::kVideoWindowSize);
        SetMediumPen(0, 0);
        SetMediumColour(0);
    }
};

TEST_F(MediumFontTest, GlyphsHaveTheirPictures) {
    // A '#' is an ink cell. Ä needs row 0 for its dots and row 1 as a gap, so it has one row less
    // than A between its top stroke and its bar.
    struct Case {
        const char* text;
        const char* rows[8];
    } cases[] = {
        {"A", {"........", "..####..", ".#....#.", ".#....#.", ".#....#.", ".######.", ".#....#.", ".#....#."}},
        {"\x8e", {".##..##.", "........", "..####..", ".#....#.", ".#....#.", ".######.", ".#....#.", ".#....#."}},
        {"\x99", {".##..##.", "........", "..####..", ".#....#.", ".#....#.", ".#....#.", ".#....#.", "..####.."}},
        {"Y", {"........", "#.....#.", ".#...#..", "..#.#...", "...#....", "...#....", "...#....", "...#...."}},
        {"?", {"..####..", ".#....#.", "......#.", ".....#..", "....#...", "....#...", "........", "....#..."}},
        {",", {"........", "........", "........", "........", "........", "........", "...#....", "..#....."}},
        {"'", {".#......", ".#......", "........", "........", "........", "........", "........", "........"}},
        {"1", {"........", "...#....", "..##....", "...#....", "...#....", "...#....", "...#....", "...#...."}},
    };
    for (const Case& c : cases) {
        std::memset(pc::videoWindow, 0, 64000);
        Draw(30, 40, 9, c.text);
        Picture expected(64000, 0);
        for (int j = 0; j < 8; ++j)
            for (int i = 0; i < 8; ++i)
                if (c.rows[j][i] == '#') expected[(40 + j) * 320 + 30 + i] = 9;
        // The whole screen is compared, so a stray pixel outside the 8 by 8 cell fails as well.
        EXPECT_EQ(Snapshot(), expected) << c.text;
    }
}

// Each case lists the advance of every character; the text must draw the same picture as its
// characters drawn one by one at the positions those advances give.
TEST_F(MediumFontTest, Advances) {
    // An advance of 0 means the code leaves the pen where it was: in "A!B" the B lands at 12 + 8 +
    // 0 = 20. Having no ink is a different matter, since a space still advances 8. The digit 1
    // takes 6, so in "12" the 2 starts at 18 and the pen ends at 26.
    struct Case {
        std::string text;
        std::vector<int> advances;
    } cases[] = {
        {"", {}},
        {"I", {5}},
        {"Ii", {5, 5}},
        {"1", {6}},
        {"12", {6, 8}},
        {"0", {8}},
        {".:,", {4, 4, 4}},
        {"'", {3}},
        {"-*/?", {8, 8, 8, 8}},
        {" ", {8}},
        {"_", {8}},
        {"Wm", {8, 8}},
        {"\x8e\x84\x99\x94", {8, 8, 8, 8}},
        {"A!B", {8, 0, 8}},
        {"\x8f", {0}},
        {"X\rY", {8, 0, 8}},
        {"(x)", {0, 8, 0}},
        {"Tervaskanto 1996", {8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 6, 8, 8, 8}},
    };
    for (const Case& c : cases) {
        // Stops the test before the loop below could index past the end of a shorter advance list.
        ASSERT_EQ(c.text.size(), c.advances.size()) << c.text;
        std::memset(pc::videoWindow, 0, 64000);
        int x = 12;
        for (std::size_t n = 0; n < c.text.size(); ++n) {
            Draw(x, 30, 4, c.text.substr(n, 1));
            x += c.advances[n];
        }
        const Picture expected = Snapshot();

        std::memset(pc::videoWindow, 0, 64000);
        Draw(12, 30, 4, c.text);
        EXPECT_EQ(Snapshot(), expected) << c.text;
        // The pen is read after the picture is compared, because the probe draws an A of its own.
        EXPECT_EQ(PenNow(), (SeenPen{x, 30, 4})) << c.text;
    }
}

TEST_F(MediumFontTest, CodesWithoutInkChangeNoPixel) {
    // Over a pattern, a code that painted its cell in colour 0 would show; on a cleared screen it
    // would go unnoticed.
    FillPattern();
    const Picture before = Snapshot();
    const char* texts[] = {" ", "*", "!", "\x8f", "\x86", "\r", "(", "{", "\xff"};
    for (const char* text : texts) {
        Draw(40, 40, 3, text);
        // The cast prints the code as 0 to 255, where a signed char would give a negative number
        // for codes such as 0x8f.
        EXPECT_EQ(Snapshot(), before) << static_cast<int>(static_cast<std::uint8_t>(text[0]));
    }
}

TEST_F(MediumFontTest, SharedGlyphs) {
    const std::pair<std::string, std::string> pairs[] = {
        {"\x84", "\x8e"},  // ä draws Ä
        {"\x94", "\x99"},  // ö draws Ö
        {"haluatko uuden pelin? k/e", "HALUATKO UUDEN PELIN? K/E"},
    };
    for (const auto& [a, b] : pairs) {
        std::memset(pc::videoWindow, 0, 64000);
        Draw(10, 10, 15, a);
        const Picture first = Snapshot();
        std::memset(pc::videoWindow, 0, 64000);
        Draw(10, 10, 15, b);
        EXPECT_EQ(first, Snapshot()) << b;
    }
}

TEST_F(MediumFontTest, UnderscoresPaintASolidBarThatCoversEveryDigit) {
    FillPattern();
    Picture bar = Snapshot();
    // An underscore fills the 8 by 8 box one pixel right of and below the pen, in the current
    // colour. From pen (45, 8) the two boxes span columns 46 to 53 and 54 to 61, rows 9 to 16.
    for (int y = 9; y <= 16; ++y)
        for (int x = 46; x <= 61; ++x) bar[y * 320 + x] = 250;
    Draw(45, 8, 250, "__");
    EXPECT_EQ(Snapshot(), bar);
    EXPECT_EQ(PenNow(), (SeenPen{61, 8, 250}));
    // The pen probe has drawn on the screen, so the background is laid afresh before the loop
    // compares it with bar.
    FillPattern();

    for (char digit = '0'; digit <= '9'; ++digit) {
        Draw(45, 8, 250, "__");
        Draw(45, 8, 15, std::string(1, digit));
        const Picture after = Snapshot();
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 320; ++x) {
                // Inside the bar the digit may differ; outside, the background must be intact.
                // Digit ink therefore keeps clear of row 0 and column 0 of its cell, and a new bar
                // at the same pen wipes the old digit.
                if (x < 46 || x > 61 || y < 9 || y > 16) {
                    ASSERT_EQ(after[y * 320 + x], bar[y * 320 + x]) << digit << " at " << x << "," << y;
                }
            }
        }
    }
}

// The title's signature: a dark copy, then a bright one two pixels right and down.
TEST_F(MediumFontTest, ShadowedTextOverMulticolouredBackground) {
    const std::string text = "Tervaskanto 1996 Haluatko? K/e Y:'.,";
    const std::vector<bool> dark = InkOf(3, 48, text);
    const std::vector<bool> bright = InkOf(5, 50, text);
    FillPattern();
    Picture expected = Snapshot();
    // Bright is tested first because it is drawn last and covers the dark copy where they overlap.
    for (int i = 0; i < 64000; ++i) expected[i] = bright[i] ? 15 : dark[i] ? 230 : expected[i];
    Draw(3, 48, 230, text);
    Draw(5, 50, 15, text);
    EXPECT_EQ(Snapshot(), expected);
}

TEST_F(MediumFontTest, PenPersistsAcrossCallsAndColours) {
    const std::vector<bool> first = InkOf(10, 20, "AB");
    // C belongs at 26, which is 10 plus two advances of 8; its own advance then takes the pen to
    // 34.
    const std::vector<bool> second = InkOf(26, 20, "C");
    std::memset(pc::videoWindow, 0, 64000);

    SetMediumColour(3);
    SetMediumPen(10, 20);  // keeps the colour
    DrawMediumText(MakeText("AB"));
    SetMediumColour(4);  // keeps the position
    DrawMediumText(MakeText("C"));

    Picture expected(64000, 0);
    for (int i = 0; i < 64000; ++i) expected[i] = first[i] ? 3 : second[i] ? 4 : 0;
    EXPECT_EQ(Snapshot(), expected);
    EXPECT_EQ(PenNow(), (SeenPen{34, 20, 4}));
}

// 32760 + 2 * 8 wraps to -32760, which lies at window offset 32776: row 102, column 136.
TEST_F(MediumFontTest, PenWrapsAtTheSixteenBitLimit) {
    SetMediumColour(7);
    // The A's cell ends at column 32767, the largest 16-bit value, so B is the first letter past
    // the limit. The probe reports where its A appears in the window, not the raw pen value.
    SetMediumPen(32760, 0);
    DrawMediumText(MakeText("AB"));
    EXPECT_EQ(PenNow(), (SeenPen{136, 102, 7}));
}

// Glyphs reach the screen through PutPixel and GetPixel, so a glyph across row -1 or row 256 lands
// where those put the same pixels.
TEST_F(MediumFontTest, AddressesRowsOffTheScreenAsPutPixelDoes) {
    const char* rows[] = {"........", "..####..", ".#....#.", ".#....#.",
                          ".#....#.", ".######.", ".#....#.", ".#....#."};
    // Both drawings must start from identical bytes over the whole window, or leftovers of the
    // previous one would count as differences.
    const auto fresh = [] {
        std::memset(pc::videoWindow, 0, pc::kVideoWindowSize);
        FillPattern();
    };
    // Row 0 of the A is blank, so tops -1 and 255 put ink only from rows 0 and 256 on. Tops -5 and
    // 250 have ink on both sides of the boundary, in rows -4 to 2 and 251 to 257.
    for (int top : {-1, -5, 250, 255}) {
        fresh();
        for (int j = 0; j < 8; ++j)
            for (int i = 0; i < 8; ++i)
                if (rows[j][i] == '#')
                    PutPixel(static_cast<std::int16_t>(60 + i), static_cast<std::int16_t>(top + j), 9);
        // Copied out now, because the next call to fresh wipes the window.
        const std::vector<std::uint8_t> expected(pc::videoWindow, pc::videoWindow + pc::kVideoWindowSize);
        fresh();
        Draw(60, top, 9, "A");
        EXPECT_EQ(std::vector<std::uint8_t>(pc::videoWindow, pc::videoWindow + pc::kVideoWindowSize), expected)
            << "top row " << top;
    }
}

}  // namespace
