// Parsing of the headless runner's key scripts.
#include "platform/headless/key_script.h"

#include <cctype>

namespace headless {
namespace {

// Scan codes of the US keyboard, for the letters and digits a script types; other keys get 0.
std::uint8_t ScanFor(char c) {
    static const char* const kRows[] = {"1234567890", "qwertyuiop", "asdfghjkl", "zxcvbnm"};
    static const std::uint8_t kFirst[] = {2, 16, 30, 44};
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (int row = 0; row < 4; ++row) {
        for (int i = 0; kRows[row][i] != '\0'; ++i) {
            if (kRows[row][i] == lower) return static_cast<std::uint8_t>(kFirst[row] + i);
        }
    }
    return 0;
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

}  // namespace

bool KeyForToken(std::string_view token, pc::BiosKey& key) {
    struct Named {
        std::string_view name;
        pc::BiosKey key;
    };
    static const Named kNamed[] = {
        {"Up", {0, 72}}, {"Down", {0, 80}}, {"Left", {0, 75}}, {"Right", {0, 77}}, {"Enter", {13, 28}}, {"Esc", {27, 1}},
    };
    for (const Named& n : kNamed) {
        if (token == n.name) {
            key = n.key;
            return true;
        }
    }
    if (token.size() == 1 && token[0] > ' ' && token[0] < 0x7F && token[0] != '[' && token[0] != ']') {
        key = {static_cast<std::uint8_t>(token[0]), ScanFor(token[0])};
        return true;
    }
    return false;
}

bool ParseKeyScript(std::string_view text, std::vector<ScriptStep>& steps, std::string& badToken) {
    steps.clear();
    ScriptStep pending;     // the step being collected; its trigger comes from the waits before it
    bool inGroup = false;
    std::size_t i = 0;
    auto fail = [&](std::string_view token) {
        badToken = std::string(token);
        steps.clear();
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
        if (opens && inGroup) return fail(whole);      // nested
        if (closes && !inGroup && !opens) return fail(whole);
        if (token.find('[') != std::string_view::npos || token.find(']') != std::string_view::npos) return fail(whole);

        if (opens) inGroup = true;
        if (token.rfind("wait:", 0) == 0) {
            std::uint64_t ms = 0;
            if (inGroup || !ParseWait(token, ms)) return fail(whole);
            pending.timed = true;
            pending.waitMs += ms;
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
