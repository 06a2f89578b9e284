// The --time option's text: two digits a field, each within its range, nothing after.
#include "platform/time_text.h"

#include <cstdio>

namespace pc {

bool ParseTimeOfDay(const char* text, TimeOfDay& t) {
    unsigned h, m, s, hh;
    char tail;
    if (std::sscanf(text, "%2u:%2u:%2u.%2u%c", &h, &m, &s, &hh, &tail) != 4) return false;
    if (h > 23 || m > 59 || s > 59 || hh > 99) return false;
    t = {static_cast<std::uint8_t>(h), static_cast<std::uint8_t>(m), static_cast<std::uint8_t>(s),
         static_cast<std::uint8_t>(hh)};
    return true;
}

}  // namespace pc
