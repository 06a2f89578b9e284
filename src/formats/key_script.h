// Key scripts of the headless runner: keys, groups typed in one instant, and waits of virtual time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/keyboard.h"

namespace formats {

// A click at a point of the 320 x 200 picture.
struct ScriptClick {
    int x, y;
};

// One step of a script: the keys typed at one instant, or a click, and how it is triggered.
struct ScriptStep {
    std::vector<pc::BiosKey> keys;     // empty for a click and for the end of the script
    std::optional<ScriptClick> click;  // a click instead of keys
    bool timed = false;  // true: typed waitMs after the previous step; false: when the game waits for input
    std::uint64_t waitMs = 0;

    // The end of the script: neither keys nor a click.
    bool IsEnd() const { return keys.empty() && !click; }
};

// Longest wait a token may ask for: one day.
inline constexpr std::uint64_t kMaxWaitMs = 86400000;

// Parses a script. The last step is always the end (no keys), timed when the script ends in waits.
// A token time:HH:MM:SS.hh before the first key gives the time of day the game reads; it goes into
// timeOfDay when that is given. On a bad script returns false, puts the offending token into badToken and,
// when reason is given, what is wrong with it into reason (a few words on one line).
bool ParseKeyScript(std::string_view text, std::vector<ScriptStep>& steps, std::string& badToken,
                    std::optional<pc::TimeOfDay>* timeOfDay = nullptr, std::string* reason = nullptr);

// The one line that refuses a script: its bad token (as the terminal may show it) and the reason.
std::string KeyScriptError(std::string_view shownToken, std::string_view reason);

// The token that sets the time of day: time:HH:MM:SS.hh.
std::string TimeOfDayToken(pc::TimeOfDay time);

// The point of a click:X,Y token's X,Y (0..319 and 0..199, one to three decimal digits each).
bool ParseClick(std::string_view text, ScriptClick& click);

// The key a single token types: a named key (Up, Down, Left, Right, Enter, Esc, Backspace, Tab, Home, End,
// PgUp, PgDn, Ins, Del, F1..F10, Space) or one printable character, each after any of the prefixes Shift+,
// Ctrl+ and Alt+; or key:SCAN,CHAR, any pair of the keyboard buffer as its scan code and character code
// (decimal, 0..255 each). False for anything else, and for a combination the BIOS reports nothing for.
bool KeyForToken(std::string_view token, pc::BiosKey& key);

// The token that types key: a named key or a character where one types exactly this pair, key:SCAN,CHAR
// otherwise.
std::string TokenForKey(pc::BiosKey key);

}  // namespace formats
