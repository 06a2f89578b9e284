// Title, results and farewell: the stripe ramp, the replay question's keys and the farewell's text.
#include "game/screens.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "game/state.h"
#include "game/texts.h"
#include "platform/terminal.h"
#include "support/machine.h"
#include "support/picture.h"

using namespace testing_support;

namespace {

// Runs the screen code on a headless machine and judges it by what it leaves behind: palette
// entries, pixels, the last key, the frame count and the terminal's bytes. The replay tests share
// a fixture that sets up the machine and the game state, and a key script has to be in place
// before ShowResults, which returns once a key has decided. Language and terminal are set for the
// whole program, so tests that change them put them back.
TEST(Ramp, PreparedColoursAndRotation) {
    FreshGraphicsMachine();
    game::PrepareRamp();
    // Green climbs by 5 from 20 to 60 at the middle entry and falls back while blue does the
    // reverse, so the two add up to 80 throughout: entry 123 holds green 35 and blue 45.
    const std::uint8_t green[17] = {20, 25, 30, 35, 40, 45, 50, 55, 60, 55, 50, 45, 40, 35, 30, 25, 20};
    const std::uint8_t blue[17] = {60, 55, 50, 45, 40, 35, 30, 25, 20, 25, 30, 35, 40, 45, 50, 55, 60};
    for (int k = 0; k < 17; ++k) {
        EXPECT_EQ(Entry(120 + k).red, 0);
        EXPECT_EQ(Entry(120 + k).green, green[k]) << k;
        EXPECT_EQ(Entry(120 + k).blue, blue[k]) << k;
    }
    const DacColor below = Entry(119), above = Entry(137);

    // One step moves every colour one entry up and 136's to 120.
    game::RotateRamp();
    for (int k = 0; k < 17; ++k) {
        // k + 16 is k - 1 modulo 17 without going negative: entry 121 takes the old colour of 120,
        // and entry 120 (k = 0) that of 136.
        const int from = (k + 16) % 17;
        EXPECT_EQ(Entry(120 + k).green, green[from]) << k;
        EXPECT_EQ(Entry(120 + k).blue, blue[from]) << k;
    }
    // Seventeen steps bring the stripes back to the colours they had after the fade-in.
    for (int i = 1; i < 17; ++i) game::RotateRamp();
    for (int k = 0; k < 17; ++k) EXPECT_EQ(Entry(120 + k).green, green[k]) << k;
    EXPECT_EQ(Entry(119).green, below.green);
    EXPECT_EQ(Entry(137).blue, above.blue);
}

TEST(Ramp, StripeColoursBounceBetween120And136) {
    // The colours run up and down with a period of 32 stripes, and each end colour comes once per
    // period. Stripe 319 is 318 past the first, 318 mod 32 is 30, and two short of a full period
    // gives 120 + 2 = 122.
    const struct {
        int stripe, colour;
    } cases[] = {{1, 120}, {2, 121}, {17, 136}, {18, 135}, {32, 121}, {33, 120}, {34, 121}, {49, 136}, {319, 122}};
    for (const auto& c : cases) EXPECT_EQ(game::StripeColour(c.stripe), c.colour) << c.stripe;
}

class Question : public ::testing::Test {
  protected:
    // The table loops also call this by hand, since gtest runs it once per test and not once per
    // case.
    void SetUp() override {
        FreshGraphicsMachine();
        game::ResetGameState();
    }
};

TEST_F(Question, OnlyTheLastCodeOfAFrameDecides) {
    using game::Language;
    // Brackets in a script put several keys into one frame. In "[K .] e" a full stop follows the K
    // in the same frame, so the question stays open and e decides in frame 2; in "[. K]" the K
    // comes last and decides at once.
    struct Case {
        Language language;
        const char* script;
        // What LastKey holds afterwards: letters arrive as capitals, and the left arrow as 'K',
        // which is its scan code, 75.
        std::uint8_t decided;
        std::size_t frames;  // frames after the fade-in until the decision
        bool ends;           // the match ends at the decision
        // clang-format off
    } cases[] = {
        {Language::Finnish, "Enter", 13, 1, false},    {Language::Finnish, "Esc", 27, 1, true},
        {Language::Finnish, "k", 'K', 1, false},       {Language::Finnish, "K", 'K', 1, false},
        {Language::Finnish, "e", 'E', 1, true},        {Language::Finnish, "E", 'E', 1, true},
        {Language::Finnish, "Left", 'K', 1, false},    {Language::Finnish, "Right Up Down a . Esc", 27, 6, true},
        {Language::Finnish, "[K .] e", 'E', 2, true},  {Language::Finnish, "[. K]", 'K', 1, false},
        {Language::Finnish, "[K Right] Esc", 27, 2, true}, {Language::Finnish, "y n Esc", 27, 3, true},
        // In English Y and N answer; K and E are letters like any other, and the left arrow still plays again.
        {Language::English, "y", 'Y', 1, false},       {Language::English, "Y", 'Y', 1, false},
        {Language::English, "n", 'N', 1, true},        {Language::English, "N", 'N', 1, true},
        {Language::English, "Left", 'K', 1, false},    {Language::English, "Enter", 13, 1, false},
        {Language::English, "Esc", 27, 1, true},       {Language::English, "k K e E Right n", 'N', 6, true},
        {Language::English, "[Y .] n", 'N', 2, true},  {Language::English, "[Left k] Esc", 27, 2, true},
    };
    // clang-format on
    for (const Case& c : cases) {
        SetUp();
        game::SetLanguage(c.language);
        UseScript(c.script);
        game::ShowResults();
        EXPECT_EQ(game::LastKey, c.decided) << c.script;
        EXPECT_EQ(game::EndsMatch(game::LastKey), c.ends) << c.script;
        // Set-up waits: one retrace for the black-out, 64 for the fade-in.
        EXPECT_EQ(headless::Frames(), 65 + c.frames) << c.script;
    }
    game::SetLanguage(Language::Finnish);
}

TEST_F(Question, KeysTypedBeforeTheQuestionAreDiscarded) {
    // Both keys would be answers: left in the keyboard buffer, they would make LastKey 'K' or 27
    // instead of 'E'.
    TypeAhead({Char('K'), kEsc});
    UseScript("e");
    game::ShowResults();
    EXPECT_EQ(game::LastKey, 'E');
}

TEST_F(Question, ScoresAndHeadlineColours) {
    struct Case {
        game::PlayerId winner;
        std::uint8_t front;
    } cases[] = {{2, 15}, {1, 15}, {0, 29}};
    for (const Case& c : cases) {
        SetUp();
        game::Match.winner = c.winner;
        game::Match.score[1] = 3;
        game::Match.score[2] = 12;
        UseScript("Esc");
        game::ShowResults();
        // Pixels are counted by colour in two bands, rows 1 to 79 for the headline and 80 to 109
        // for the scores. The limits are rough minimums: they tell that something was drawn in a
        // colour, not which glyphs.
        int front = 0, back = 0, red = 0, green = 0;
        for (int y = 1; y < 80; ++y)
            for (int x = 0; x < 320; ++x) {
                front += Pixel(x, y) == c.front;
                back += Pixel(x, y) == 23;
            }
        for (int y = 80; y < 110; ++y)
            for (int x = 0; x < 320; ++x) {
                red += Pixel(x, y) == 12;
                green += Pixel(x, y) == 2;
            }
        EXPECT_GT(front, 200) << int(c.winner);
        EXPECT_GT(back, 50) << int(c.winner);
        EXPECT_GT(red, 100);
        EXPECT_GT(green, 100);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(game::Score2Text.chars), game::Score2Text.length), "12");
    }
}

TEST(Farewell, LinesColoursAndFlag) {
    headless::Reset();
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    pc::TerminalConfigure(out, {true, true});
    // Stays -1 if ShowFarewell returns instead of ending the program, which arrives here as an
    // exception.
    int code = -1;
    try {
        game::ShowFarewell();
    } catch (const headless::ProgramExit& exit) {
        code = exit.code;
    }
    // open_memstream makes buffer and size valid only after a flush or a close, so the stream is
    // closed before they are read. The buffer is then the caller's to free.
    std::fclose(out);
    const std::string text(buffer, size);
    std::free(buffer);
    pc::TerminalConfigure(stdout, {true, true});

    const std::string W = "\x1b[97m", G = "\x1b[37m", B = "\x1b[94m", block = "\u2588";
    auto blocks = [&](int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += block;
        return s;
    };
    // A colour sequence stands only where the colour changes, and one reset ends the text. The
    // flag is nine blocks wide: 4 white, 2 blue and 3 white above and below an all-blue row.
    const std::string expected = "\n" + W + "Viivaruutu 2\n\n" + G + "Kiva kaksinpeli.\n\n" + W +
                                 "Tehnyt: Tervaskanto\nValmistunut: 3.5.1996\n\n" + B + "Suosi Suomalaista!\n\n" + W +
                                 blocks(4) + B + blocks(2) + W + blocks(3) + "\n" + B + blocks(9) + "\n" + W +
                                 blocks(4) + B + blocks(2) + W + blocks(3) + "\n\n\x1b[0m";
    EXPECT_EQ(text, expected);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(headless::VirtualNs(), 300000000u);
}

}  // namespace
