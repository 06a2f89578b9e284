// Parsing of the headless runner's key scripts.
#include "platform/headless/key_script.h"

#include <cctype>

#include "platform/bios_keys.h"
#include "platform/time_text.h"

namespace headless {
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
    {"F7", "F7"},        {"F8", "F8"},          {"F9", "F9"},          {"F10", "F10"},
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

}  // namespace

bool ParseClick(std::string_view text, ScriptClick& click) {
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos) return false;
    return ParseCoordinate(text.substr(0, comma), 319, click.x) &&
           ParseCoordinate(text.substr(comma + 1), 199, click.y);
}

bool KeyForToken(std::string_view token, pc::BiosKey& key) {
    const std::string_view whole = token;
    pc::KeyShifts held = TakeShifts(token);
    const bool shifted = token.size() != whole.size();
    // A character alone is typed as it is, with the scan code of the key that types it on a US keyboard.
    if (!shifted && token.size() == 1 && Printable(token[0])) {
        const pc::PcKey* typing = pc::PcKeyTyping(token[0]);
        key = {static_cast<std::uint8_t>(token[0]), typing != nullptr ? typing->plain.scan : std::uint8_t{0}};
        return true;
    }
    const pc::PcKey* named = KeyNamed(token, held);
    if (named == nullptr) return false;
    const pc::BiosKey codes = pc::BiosKeyFor(*named, held);
    if (pc::IsNoKey(codes)) return false;  // a combination the BIOS ignores
    key = codes;
    return true;
}

std::string TokenForKey(pc::BiosKey key) {
    static constexpr std::string_view kPrefixes[] = {"", "Shift+", "Ctrl+", "Alt+"};
    auto same = [&](std::string_view token) {
        pc::BiosKey k{};
        return KeyForToken(token, k) && k.character == key.character && k.scan == key.scan;
    };
    for (std::string_view prefix : kPrefixes) {
        for (const NamedKey& n : kNamedKeys) {
            const std::string token = std::string(prefix) + std::string(n.token);
            if (same(token)) return token;
        }
        for (char c = '!'; c < 0x7F; ++c) {
            const std::string token = std::string(prefix) + c;
            if (Printable(c) && same(token)) return token;
        }
    }
    return "";
}

std::string TimeOfDayToken(pc::TimeOfDay time) { return "time:" + pc::TimeOfDayText(time); }

bool ParseKeyScript(std::string_view text, std::vector<ScriptStep>& steps, std::string& badToken,
                    std::optional<pc::TimeOfDay>* timeOfDay) {
    steps.clear();
    if (timeOfDay != nullptr) timeOfDay->reset();
    bool haveTime = false;
    ScriptStep pending;  // the step being collected; its trigger comes from the waits before it
    bool inGroup = false;
    std::size_t i = 0;
    auto fail = [&](std::string_view token) {
        badToken = std::string(token);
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
        if (opens && inGroup) return fail(whole);  // nested
        if (closes && !inGroup && !opens) return fail(whole);
        if (token.find('[') != std::string_view::npos || token.find(']') != std::string_view::npos) return fail(whole);

        if (opens) inGroup = true;
        if (token.starts_with("time:")) {
            // Once, before any key or wait: the time belongs to the whole run.
            pc::TimeOfDay time;
            if (inGroup || haveTime || !steps.empty() || pending.timed ||
                !pc::ParseTimeOfDay(std::string(token.substr(5)).c_str(), time)) {
                return fail(whole);
            }
            haveTime = true;
            if (timeOfDay != nullptr) *timeOfDay = time;
        } else if (token.rfind("wait:", 0) == 0) {
            std::uint64_t ms = 0;
            if (inGroup || !ParseWait(token, ms)) return fail(whole);
            pending.timed = true;
            pending.waitMs += ms;
        } else if (token.starts_with("click:")) {
            // A step of its own: a click is never typed together with keys.
            ScriptClick click{};
            if (opens || closes || inGroup || !ParseClick(token.substr(6), click)) return fail(whole);
            pending.click = click;
            steps.push_back(pending);
            pending = ScriptStep();
        } else if (!token.empty()) {
            pc::BiosKey key;
            if (!KeyForToken(token, key)) return fail(whole);
            pending.keys.push_back(key);
        } else if (!(opens || closes)) {
            return fail(whole);
        }
        if (closes) {
            if (pending.keys.empty()) return fail(whole);  // an empty group types nothing
            inGroup = false;
        }
        if (!inGroup && !pending.keys.empty()) {
            steps.push_back(pending);
            pending = ScriptStep();
        }
    }
    if (inGroup) return fail("[");
    steps.push_back(pending);  // the end, timed when waits trail the last key
    return true;
}

}  // namespace headless
