// The --time option's text: two digits a field, each within its range, nothing after.
#include "platform/time_text.h"

namespace pc {

bool ParseTimeOfDay(const char* text, TimeOfDay& t) {
    // Exactly HH:MM:SS.hh: a digit where each digit belongs (no sign, space or single digit), nothing after.
    constexpr char kShape[] = "00:00:00.00";
    for (std::size_t i = 0; i < sizeof kShape - 1; ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (kShape[i] == '0' ? !digit : text[i] != kShape[i]) return false;
    }
    if (text[sizeof kShape - 1] != '\0') return false;
    auto field = [&](int at) { return static_cast<unsigned>((text[at] - '0') * 10 + (text[at + 1] - '0')); };
    const unsigned h = field(0), m = field(3), s = field(6), hh = field(9);
    if (h > 23 || m > 59 || s > 59) return false;
    t = {static_cast<std::uint8_t>(h), static_cast<std::uint8_t>(m), static_cast<std::uint8_t>(s),
         static_cast<std::uint8_t>(hh)};
    return true;
}

// Written digit by digit rather than through printf, whose formatting code the page's replays would download.
std::string TimeOfDayText(TimeOfDay t) {
    std::string text;
    auto field = [&](unsigned v, char after) {
        if (v >= 100) text += static_cast<char>('0' + v / 100);
        text += static_cast<char>('0' + v / 10 % 10);
        text += static_cast<char>('0' + v % 10);
        if (after != '\0') text += after;
    };
    field(t.hour, ':');
    field(t.minute, ':');
    field(t.second, '.');
    field(t.hundredths, '\0');
    return text;
}

}  // namespace pc
