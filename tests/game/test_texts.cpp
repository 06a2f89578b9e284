// The texts of each language: English in the fonts the Finnish uses, at their places and no wider.
#include "game/texts.h"

#include <gtest/gtest.h>

#include <string>

#include "support/machine.h"
#include "text/large_font.h"
#include "text/medium_font.h"
#include "text/small_font.h"

using namespace testing_support;

namespace {

using game::Language;
using game::TextId;

enum class Font { Small, Medium, Large };

// The texts drawn on the picture, by the font that draws them.
const struct {
    TextId id;
    Font font;
} kDrawn[] = {
    {TextId::PlayerLabel, Font::Small}, {TextId::ScoreLabel, Font::Small},      {TextId::ArrowsHelp, Font::Small},
    {TextId::EnterHelp, Font::Small},   {TextId::PressEnter, Font::Small},      {TextId::WinnerIs, Font::Large},
    {TextId::Draw, Font::Large},        {TextId::ReplayQuestion, Font::Medium},
};

// Draws text in colour 15 with the pen at (0, 100) on a cleared screen; the rightmost column of its ink, or
// -1 when it drew nothing.
int RightmostInk(Font font, const std::string& text) {
    FreshGraphicsMachine();
    const ShortText t = MakeText(text.c_str());
    // clang-format off
    switch (font) {
        case Font::Small: SetSmallColour(15); SetSmallPen(0, 100); DrawSmallText(t); break;
        case Font::Medium: SetMediumColour(15); SetMediumPen(0, 100); DrawMediumText(t); break;
        case Font::Large: SetLargeColour(15); SetLargePen(0, 100); DrawLargeText(t); break;
    }
    // clang-format on
    int right = -1;
    for (int y = 90; y < 140; ++y) {
        for (int x = 0; x < 320; ++x) {
            if (Pixel(x, y) == 15 && x > right) right = x;
        }
    }
    return right;
}

TEST(Texts, EnglishFitsWhereTheFinnishStands) {
    for (const auto& d : kDrawn) {
        game::SetLanguage(Language::Finnish);
        const std::string finnish = game::Text(d.id);
        game::SetLanguage(Language::English);
        const std::string english = game::Text(d.id);
        SCOPED_TRACE(english);
        EXPECT_LE(RightmostInk(d.font, english), RightmostInk(d.font, finnish));
        // A character the font has no glyph for would drop out of the text without a trace.
        for (char c : english) {
            if (c == ' ') continue;
            EXPECT_GE(RightmostInk(d.font, std::string(1, c)), 0) << "no glyph for '" << c << "'";
        }
    }
    game::SetLanguage(Language::Finnish);
}

TEST(Texts, TheQuestionShowsItsAnswers) {
    // The question ends with the yes letter as a capital and the no letter as a small one, which is where the
    // pointer finds them.
    for (Language language : {Language::Finnish, Language::English}) {
        game::SetLanguage(language);
        const std::string question = game::Text(TextId::ReplayQuestion);
        const std::string answers = {static_cast<char>(game::YesLetter()), '/',
                                     static_cast<char>(game::NoLetter() - 'A' + 'a')};
        EXPECT_TRUE(question.ends_with(" " + answers)) << question;
    }
    game::SetLanguage(Language::Finnish);
}

TEST(Texts, LanguagesByTheirSettingsWords) {
    EXPECT_EQ(game::LanguageNamed("fi"), Language::Finnish);
    EXPECT_EQ(game::LanguageNamed("en"), Language::English);
    for (const char* word : {"", "EN", "english", "fi ", "sv"}) EXPECT_FALSE(game::LanguageNamed(word)) << word;
}

}  // namespace
