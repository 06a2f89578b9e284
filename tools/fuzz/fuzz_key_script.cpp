// libFuzzer target for the headless runner's key script parser: no crash, and what it accepts (keys, waits,
// clicks) reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "formats/key_script.h"

namespace {

// The token that types a key, as the parser reads it; every pair of the keyboard buffer has one.
std::string TokenFor(const pc::BiosKey& key) {
    std::string token = formats::TokenForKey(key);
    if (token.empty()) std::abort();
    return token;
}

// Waits of any length as tokens within the per-token limit.
void AppendWait(std::string& text, std::uint64_t ms) {
    do {
        const std::uint64_t part = ms > formats::kMaxWaitMs ? formats::kMaxWaitMs : ms;
        text += "wait:" + std::to_string(part) + " ";
        ms -= part;
    } while (ms > 0);
}

// Writes the steps back as a script that must parse into the same steps.
std::string Render(const std::vector<formats::ScriptStep>& steps) {
    std::string text;
    for (const formats::ScriptStep& step : steps) {
        if (step.timed) AppendWait(text, step.waitMs);
        if (step.click) text += "click:" + std::to_string(step.click->x) + "," + std::to_string(step.click->y) + " ";
        if (step.keys.size() > 1) text += "[ ";
        for (const pc::BiosKey& key : step.keys) text += TokenFor(key) + " ";
        if (step.keys.size() > 1) text += "] ";
    }
    return text;
}

bool Same(const std::vector<formats::ScriptStep>& a, const std::vector<formats::ScriptStep>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].timed != b[i].timed || a[i].waitMs != b[i].waitMs || a[i].keys.size() != b[i].keys.size())
            return false;
        if (a[i].click.has_value() != b[i].click.has_value()) return false;
        if (a[i].click && (a[i].click->x != b[i].click->x || a[i].click->y != b[i].click->y)) return false;
        for (std::size_t k = 0; k < a[i].keys.size(); ++k) {
            if (a[i].keys[k].character != b[i].keys[k].character || a[i].keys[k].scan != b[i].keys[k].scan)
                return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<formats::ScriptStep> steps;
    std::string bad, reason;
    if (!formats::ParseKeyScript(text, steps, bad, nullptr, &reason)) {
        // A refusal names a token of the script and why, runs nothing, and fits on one line.
        if (bad.empty() || reason.empty() || !steps.empty()) std::abort();
        if (text.find(bad) == std::string_view::npos) std::abort();
        if (bad.find('\n') != std::string::npos || reason.find('\n') != std::string::npos) std::abort();
        return 0;
    }
    // The script always ends in exactly one end step, and only there; a click is a step of its own, on the
    // picture.
    if (steps.empty() || !steps.back().IsEnd()) std::abort();
    for (std::size_t i = 0; i + 1 < steps.size(); ++i) {
        if (steps[i].IsEnd()) std::abort();
        if (const auto& c = steps[i].click) {
            if (!steps[i].keys.empty() || c->x < 0 || c->x > 319 || c->y < 0 || c->y > 199) std::abort();
        }
        if (!steps[i].timed && steps[i].waitMs != 0) std::abort();
    }
    std::vector<formats::ScriptStep> again;
    std::string bad2;
    if (!formats::ParseKeyScript(Render(steps), again, bad2) || !Same(steps, again)) std::abort();
    return 0;
}
