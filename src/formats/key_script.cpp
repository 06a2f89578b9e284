// Parsing of the headless runner's key scripts.
#include "formats/key_script.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "platform/bios_keys.h"
#include "platform/time_text.h"

namespace formats {
namespace {

// The tokens that name a key, and the key's position in the BIOS key table.
struct NamedKey {
    std::string_view token, code;
};
// clang-format off
constexpr NamedKey kNamedKeys[] = {
    {"Up", "ArrowUp"},   {"Down", "ArrowDown"}, {"Left", "ArrowLeft"}, {"Right", "ArrowRight"}, {"Enter", "Enter"},
    {"Esc", "Escape"},   {"Backspace", "Backspace"}, {"Tab", "Tab"},   {"Home", "Home"},         {"End", "End"},
    {"PgUp", "PageUp"},  {"PgDn", "PageDown"},  {"Ins", "Insert"},     {"Del", "Delete"},        {"F1", "F1"},
    {"F2", "F2"},        {"F3", "F3"},          {"F4", "F4"},          {"F5", "F5"},             {"F6", "F6"},
    {"F7", "F7"},        {"F8", "F8"},          {"F9", "F9"},          {"F10", "F10"},           {"Space", "Space"},
};
// clang-format on

// The shift keys a token's prefixes hold ("Shift+", "Ctrl+", "Alt+", in any order); removes them.
pc::KeyShifts TakeShifts(std::string_view& token) {
    pc::KeyShifts held;
    for (;;) {
        if (token.starts_with("Shift+")) {
            held.shift = true;
            token.remove_prefix(6);
        } else if (token.starts_with("Ctrl+")) {
            held.ctrl = true;
            token.remove_prefix(5);
        } else if (token.starts_with("Alt+")) {
            held.alt = true;
            token.remove_prefix(4);
        } else {
            return held;
        }
    }
}

bool Printable(char c) { return c > ' ' && c < 0x7F && c != '[' && c != ']'; }

// The key a token without prefixes names (a named key, or the key that types a character), or null.
const pc::PcKey* KeyNamed(std::string_view token, pc::KeyShifts& held) {
    for (const NamedKey& n : kNamedKeys) {
        if (token == n.token) return pc::PcKeyByCode(n.code);
    }
    if (token.size() != 1 || !Printable(token[0])) return nullptr;
    const pc::PcKey* key = pc::PcKeyTyping(token[0]);
    // A character of the shifted legend is typed with Shift; a capital letter after Ctrl or Alt is the
    // letter's key, as a small one is.
    if (key != nullptr && key->plain.character != static_cast<std::uint8_t>(token[0])) held.shift = true;
    return key;
}

bool ParseWait(std::string_view token, std::uint64_t& ms) {
    std::string_view digits = token.substr(5);
    if (digits.empty() || digits.size() > 8) return false;
    ms = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        ms = ms * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return ms <= kMaxWaitMs;
}

// A number of one to three decimal digits up to limit.
bool ParseCoordinate(std::string_view digits, int limit, int& value) {
    if (digits.empty() || digits.size() > 3) return false;
    value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return value <= limit;
}

// Two numbers A,B of one to three digits, up to limitA and limitB.
bool ParsePair(std::string_view text, int limitA, int limitB, int& a, int& b) {
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos) return false;
    return ParseCoordinate(text.substr(0, comma), limitA, a) && ParseCoordinate(text.substr(comma + 1), limitB, b);
}

// The token of any pair, key:SCAN,CHAR, and what it takes.
constexpr std::string_view kGeneralKey = "key:";
constexpr const char* kGeneralKeyReason = "key:SCAN,CHAR takes a scan code and a character code, each 0 to 255";

// The key a token types, or why it types none.
const char* KeyOrReason(std::string_view token, pc::BiosKey& key) {
    // Any pair the keyboard buffer can hold, as scan code and character code.
    if (token.starts_with(kGeneralKey)) {
        int scan = 0, character = 0;
        if (!ParsePair(token.substr(kGeneralKey.size()), 255, 255, scan, character)) return kGeneralKeyReason;
        key = {static_cast<std::uint8_t>(character), static_cast<std::uint8_t>(scan)};
        return nullptr;
    }
    const std::string_view whole = token;
    pc::KeyShifts held = TakeShifts(token);
    const bool shifted = token.size() != whole.size();
    // A character alone is typed as it is, with the scan code of the key that types it on a US keyboard.
    if (!shifted && token.size() == 1 && Printable(token[0])) {
        const pc::PcKey* typing = pc::PcKeyTyping(token[0]);
        key = {static_cast<std::uint8_t>(token[0]), typing != nullptr ? typing->plain.scan : std::uint8_t{0}};
        return nullptr;
    }
    if (shifted && token.starts_with(kGeneralKey)) return "key:SCAN,CHAR takes no Shift+, Ctrl+ or Alt+";
    const pc::PcKey* named = KeyNamed(token, held);
    if (named == nullptr) return "not a key name, a character, key:SCAN,CHAR, wait:N, click:X,Y or time:HH:MM:SS.hh";
    const pc::BiosKey codes = pc::BiosKeyFor(*named, held);
    if (pc::IsNoKey(codes)) return "the BIOS gives no code for this combination";
    key = codes;
    return nullptr;
}

bool SameKey(pc::BiosKey a, pc::BiosKey b) { return a.character == b.character && a.scan == b.scan; }

// Every key a named token or a character types, with the first token that types it: the named keys, then
// the characters, alone and then after Shift+, Ctrl+ and Alt+.
const std::vector<std::pair<pc::BiosKey, std::string>>& TokenTable() {
    static const std::vector<std::pair<pc::BiosKey, std::string>> table = [] {
        std::vector<std::pair<pc::BiosKey, std::string>> made;
        auto add = [&](const std::string& token) {
            pc::BiosKey key{};
            if (KeyOrReason(token, key) != nullptr) return;
            const bool known =
                std::any_of(made.begin(), made.end(), [&](const auto& entry) { return SameKey(entry.first, key); });
            if (!known) made.emplace_back(key, token);
        };
        for (std::string_view prefix : {"", "Shift+", "Ctrl+", "Alt+"}) {
            for (const NamedKey& n : kNamedKeys) add(std::string(prefix) + std::string(n.token));
            for (char c = '!'; c < 0x7F; ++c) {
                if (Printable(c)) add(std::string(prefix) + c);
            }
        }
        return made;
    }();
    return table;
}

}  // namespace

bool ParseClick(std::string_view text, ScriptClick& click) { return ParsePair(text, 319, 199, click.x, click.y); }

bool KeyForToken(std::string_view token, pc::BiosKey& key) { return KeyOrReason(token, key) == nullptr; }

std::string TokenForKey(pc::BiosKey key) {
    for (const auto& [typed, token] : TokenTable()) {
        if (SameKey(typed, key)) return token;
    }
    return std::string(kGeneralKey) + std::to_string(key.scan) + "," + std::to_string(key.character);
}

std::string KeyScriptError(std::string_view shownToken, std::string_view reason) {
    return "bad token in key script: " + std::string(shownToken) + " (" + std::string(reason) + ")";
}

std::string TimeOfDayToken(pc::TimeOfDay time) { return "time:" + pc::TimeOfDayText(time); }

bool ParseKeyScript(std::string_view text, std::vector<ScriptStep>& steps, std::string& badToken,
                    std::optional<pc::TimeOfDay>* timeOfDay, std::string* reason) {
    steps.clear();
    if (timeOfDay != nullptr) timeOfDay->reset();
    bool haveTime = false;
    ScriptStep pending;  // the step being collected; its trigger comes from the waits before it
    bool inGroup = false;
    std::size_t i = 0;
    auto fail = [&](std::string_view token, const char* why) {
        badToken = std::string(token);
        if (reason != nullptr) *reason = why;
        steps.clear();
        if (timeOfDay != nullptr) timeOfDay->reset();
        return false;
    };
    while (i < text.size()) {
        if (std::isspace(static_cast<unsigned char>(text[i]))) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
        const std::string_view whole = text.substr(i, end - i);
        i = end;

        std::string_view token = whole;
        bool opens = false, closes = false;
        if (!token.empty() && token.front() == '[') {
            opens = true;
            token.remove_prefix(1);
        }
        if (!token.empty() && token.back() == ']') {
            closes = true;
            token.remove_suffix(1);
        }
        if (opens && inGroup) return fail(whole, "a [ inside [ ]");
        if (closes && !inGroup && !opens) return fail(whole, "a ] without its [");
        if (token.find('[') != std::string_view::npos || token.find(']') != std::string_view::npos) {
            return fail(whole, "[ and ] go only at the ends of a token (key:26,91 types [, key:27,93 types ])");
        }

        if (opens) inGroup = true;
        if (token.starts_with("time:")) {
            // Once, before any key or wait: the time belongs to the whole run.
            pc::TimeOfDay time;
            if (inGroup || haveTime || !steps.empty() || pending.timed) {
                return fail(whole, "time: comes once, before every key, click and wait");
            }
            if (!pc::ParseTimeOfDay(std::string(token.substr(5)).c_str(), time)) {
                return fail(whole, "time:HH:MM:SS.hh takes two digits a field, up to 23:59:59.99");
            }
            haveTime = true;
            if (timeOfDay != nullptr) *timeOfDay = time;
        } else if (token.rfind("wait:", 0) == 0) {
            std::uint64_t ms = 0;
            if (inGroup) return fail(whole, "a wait inside [ ]");
            if (!ParseWait(token, ms)) return fail(whole, "wait:N takes 0 to 86400000 milliseconds");
            pending.timed = true;
            pending.waitMs += ms;
        } else if (token.starts_with("click:")) {
            // A step of its own: a click is never typed together with keys.
            ScriptClick click{};
            if (opens || closes || inGroup) return fail(whole, "a click inside [ ]");
            if (!ParseClick(token.substr(6), click)) return fail(whole, "click:X,Y takes X 0 to 319 and Y 0 to 199");
            pending.click = click;
            steps.push_back(pending);
            pending = ScriptStep();
        } else if (!token.empty()) {
            pc::BiosKey key;
            if (const char* why = KeyOrReason(token, key)) return fail(whole, why);
            pending.keys.push_back(key);
        }
        if (closes) {
            if (pending.keys.empty()) return fail(whole, "an empty [ ]");  // it would type nothing
            inGroup = false;
        }
        if (!inGroup && !pending.keys.empty()) {
            steps.push_back(pending);
            pending = ScriptStep();
        }
    }
    if (inGroup) return fail("[", "a [ without its ]");
    steps.push_back(pending);  // the end, timed when waits trail the last key
    return true;
}

}  // namespace formats
