// The two tables of texts. The English ones keep to the Finnish ones' widths or less, so that each stands
// where the Finnish one stands and nothing runs off the picture.
#include "game/texts.h"

#include <iterator>

namespace game {
namespace {

// Each text in both languages, in the order of TextId.
struct Row {
    TextId id;
    const char* text[2];  // by Language
};

// clang-format off
constexpr Row kTexts[] = {
    {TextId::Name,           {"Viivaruutu 2",              "Viivaruutu 2"}},
    {TextId::NameCapitals,   {"VIIVARUUTU 2",              "VIIVARUUTU 2"}},
    {TextId::Maker,          {"Tervaskanto 1996",          "Tervaskanto 1996"}},
    {TextId::Watermark,      {"TERVASKANTO",               "TERVASKANTO"}},
    {TextId::PlayerLabel,    {"Pelaaja: ",                 "Player: "}},
    {TextId::ScoreLabel,     {"Pisteet: ",                 "Score: "}},
    {TextId::ScoreOne,       {"1: ",                       "1: "}},
    {TextId::ScoreGap,       {"  ",                        "  "}},
    {TextId::ScoreTwo,       {"2: ",                       "2: "}},
    {TextId::ArrowsHelp,     {"Nuolet: liikuttaa",         "Arrows: move"}},
    {TextId::EnterHelp,      {"Enter: Piirt{{ merkin",     "Enter: draws a mark"}},
    {TextId::PressEnter,     {"Paina ENTER",               "Press ENTER"}},
    {TextId::WinnerIs,       {"Voittaja on ",              "Won by "}},
    {TextId::Draw,           {"Tasapeli",                  "Draw"}},
    {TextId::ReplayQuestion, {"Haluatko uuden pelin? K/e", "Play again? Y/n"}},
    {TextId::Greeting,       {"Kiva kaksinpeli.",          "A fine game for two."}},
    {TextId::MadeBy,         {"Tehnyt: Tervaskanto",       "Made by: Tervaskanto"}},
    {TextId::Finished,       {"Valmistunut: 3.5.1996",     "Completed: 3.5.1996"}},
    {TextId::Slogan,         {"Suosi Suomalaista!",        "Buy Finnish!"}},
};
// clang-format on

// The question's answers by Language: yes, then no.
constexpr std::uint8_t kAnswers[2][2] = {{'K', 'E'}, {'Y', 'N'}};

constexpr bool InOrder() {
    for (int i = 0; i < static_cast<int>(TextId::Count); ++i) {
        if (static_cast<int>(kTexts[i].id) != i) return false;
    }
    return true;
}
static_assert(std::size(kTexts) == static_cast<std::size_t>(TextId::Count) && InOrder(),
              "every text has its row, in the order of TextId");

Language current = Language::Finnish;

}  // namespace

void SetLanguage(Language language) { current = language; }

Language CurrentLanguage() { return current; }

std::optional<Language> LanguageNamed(std::string_view word) {
    if (word == "fi") return Language::Finnish;
    if (word == "en") return Language::English;
    return std::nullopt;
}

const char* Text(TextId id) { return kTexts[static_cast<int>(id)].text[static_cast<int>(current)]; }

std::uint8_t YesLetter() { return kAnswers[static_cast<int>(current)][0]; }
std::uint8_t NoLetter() { return kAnswers[static_cast<int>(current)][1]; }

}  // namespace game
