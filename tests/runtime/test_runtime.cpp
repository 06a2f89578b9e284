// Runtime services: key codes, random numbers, upper-casing, number texts, byte moves.
#include "runtime/runtime.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/machine.h"

using namespace testing_support;

namespace {

// The length field sets the string's size, so padding blanks count in the comparisons.
std::string Str(const ShortText& t) { return std::string(reinterpret_cast<const char*>(t.chars), t.length); }

TEST(Keys, ArrowGivesZeroThenScanCodeWithKeyWaitingBetween) {
    FreshGraphicsMachine();
    TypeAhead({kUp, kLeft, kRight, kDown, kEnter, kEsc, Char('k')});
    const std::uint8_t expected[] = {0, 72, 0, 75, 0, 77, 0, 80, 13, 27, 'k'};
    // Seven keys give eleven codes, as each arrow takes two reads. After an arrow's 0 its scan
    // code must still count as a waiting key.
    for (std::uint8_t code : expected) {
        ASSERT_TRUE(KeyWaiting());
        EXPECT_EQ(ReadKeyCode(), code);
    }
    EXPECT_FALSE(KeyWaiting());
}

TEST(Keys, KeyWaitingConsumesNothing) {
    FreshGraphicsMachine();
    TypeAhead({Char('a')});
    EXPECT_TRUE(KeyWaiting());
    EXPECT_TRUE(KeyWaiting());
    EXPECT_EQ(ReadKeyCode(), 'a');
}

TEST(Random, BelowThreeGivesEveryValueEvenly) {
    headless::Reset();
    SeedRandom();
    int counts[3] = {};
    for (int i = 0; i < 30000; ++i) {
        const std::uint16_t v = RandomBelow(3);
        // Stops the test before a value of 3 or more could index past the counts.
        ASSERT_LT(v, 3);
        ++counts[v];
    }
    // The standard deviation of each count is about 82 (the root of 30000 * 1/3 * 2/3), so 400
    // allows nearly five of them.
    for (int c : counts) EXPECT_NEAR(c, 10000, 400);
}

TEST(Random, SameTimeOfDaySameSequence) {
    headless::Reset();
    headless::SetTimeOfDay({9, 30, 15, 42});
    SeedRandom();
    const std::uint16_t a = RandomBelow(1000), b = RandomBelow(1000);
    // The clock has not been set anew, so seeding again must restart the sequence from its first
    // number.
    SeedRandom();
    EXPECT_EQ(RandomBelow(1000), a);
    EXPECT_EQ(RandomBelow(1000), b);
}

TEST(UpperCaseTest, OnlyAsciiLettersChange) {
    // The letters' edges and their neighbours, and code page 437's own lower-case letters, which stay.
    const struct {
        std::uint8_t in, out;
    } cases[] = {{'a', 'A'}, {'m', 'M'}, {'z', 'Z'}, {'`', '`'},   {'{', '{'},   {'A', 'A'},   {'Z', 'Z'},
                 {'@', '@'}, {'0', '0'}, {0, 0},     {0x84, 0x84}, {0x94, 0x94}, {0xE1, 0xE1}, {0xFF, 0xFF}};
    for (const auto& c : cases) EXPECT_EQ(UpperCase(c.in), c.out) << int(c.in);
}

// The width is a minimum: 12 in width 5 gets three blanks in front, while 123 in width 2 is not
// cut. INT32_MIN has no positive counterpart in 32 bits, so simply negating it would overflow.
TEST(IntToTextTest, Cases) {
    struct Case {
        std::int32_t value;
        std::uint8_t width;
        const char* text;
        // clang-format off
    } cases[] = {
        {0, 0, "0"},     {7, 0, "7"},         {42, 0, "42"},   {-5, 0, "-5"},
        {32767, 0, "32767"}, {-32768, 0, "-32768"}, {12, 5, "   12"}, {-3, 4, "  -3"},
        {123, 2, "123"}, {INT32_MIN, 0, "-2147483648"},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(Str(IntToText(c.value, c.width)), c.text) << c.value;
}

TEST(MoveBytesTest, OverlappingShiftUpByOneEntry) {
    std::uint8_t bytes[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Source bytes 0 to 5 overlap target bytes 3 to 8. A plain upward copy would overwrite byte 3
    // with 1 before reading it and end in 1, 2, 3 instead of 4, 5, 6.
    MoveBytes(bytes, bytes + 3, 6);
    const std::uint8_t expected[9] = {1, 2, 3, 1, 2, 3, 4, 5, 6};
    EXPECT_EQ(std::memcmp(bytes, expected, 9), 0);
}

}  // namespace
