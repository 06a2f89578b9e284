// ShortText: a length-prefixed string of at most 255 single-byte character codes.
#pragma once

#include <cstdint>

struct ShortText {
    std::uint8_t length = 0;
    std::uint8_t chars[255] = {};
};

// Makes a ShortText of a literal; the characters are taken as bytes, so "\x84" is code 132.
constexpr ShortText MakeText(const char* s) {
    ShortText t;
    while (s[t.length] != '\0' && t.length < 255) {
        t.chars[t.length] = static_cast<std::uint8_t>(s[t.length]);
        ++t.length;
    }
    return t;
}
