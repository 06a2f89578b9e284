// Every text the game draws or writes, one table per language: the screens ask for a text by its name.
// Finnish is the game's own language; English is a choice beside it, its texts fitted to the same places.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace game {

enum class Language : std::uint8_t { Finnish, English };

// The texts by name. The small font's labels are in its 7-bit codes ("{" is its A with two dots).
enum class TextId : std::uint8_t {
    Name,            // the game's name, in the board's middle label and the farewell
    NameCapitals,    // the title's heading
    Maker,           // the title's signature under the heading
    Watermark,       // the board's large text behind the grid
    PlayerLabel,     // before the turn indicator
    ScoreLabel,      // before the two scores
    ScoreOne,        // player 1's score follows it
    ScoreGap,        // between the board's two scores
    ScoreTwo,        // player 2's score follows it
    ArrowsHelp,      // the key help at the bottom left
    EnterHelp,       // the key help at the bottom right
    PressEnter,      // under a struck line
    WinnerIs,        // the winner's number follows it
    Draw,            // the heading of a game ended with Esc
    ReplayQuestion,  // on the results screen; ends with the yes and no letters
    Greeting,        // the farewell's lines, from the first under the name
    MadeBy,
    Finished,
    Slogan,
    Count
};

// The language the texts are taken from; Finnish until a program chooses another.
void SetLanguage(Language language);
Language CurrentLanguage();

// The language of a setting's word: "fi" or "en"; none for any other.
std::optional<Language> LanguageNamed(std::string_view word);

// The text of that name in the current language.
const char* Text(TextId id);

// The question's answers in the current language, as upper-case letters: 'K' and 'E', or 'Y' and 'N'.
std::uint8_t YesLetter();
std::uint8_t NoLetter();

}  // namespace game
