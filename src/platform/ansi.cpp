// Terminal bytes for the text console: SGR colours and code page 437 in UTF-8.
#include "platform/ansi.h"

#include <cstdio>

namespace pc {
namespace {

const std::uint16_t kCp437[256] = {
#include "platform/cp437_table.inc"
};

// SGR foreground codes of the 16 text colours, in the CGA order (blue is 1, red is 4).
const std::uint8_t kSgrForeground[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};

}  // namespace

std::size_t AnsiColourEscape(std::uint8_t colour, char* out, bool onBlack) {
    // The longest result, ESC[97;40m, takes 8 bytes and a NUL, so it fits the 12 and n is its full
    // length.
    int n = std::snprintf(out, 12, onBlack ? "\x1b[%u;40m" : "\x1b[%um",
                          static_cast<unsigned>(kSgrForeground[colour & 15]));
    return static_cast<std::size_t>(n);
}

std::uint32_t Cp437ToUnicode(std::uint8_t code) { return kCp437[code]; }

std::size_t Cp437ToUtf8(std::uint8_t code, char* out) {
    const std::uint32_t cp = kCp437[code];
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    // Three bytes reach U+FFFF, enough for this code page: U+2588 becomes E2 96 88.
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
}

int UnicodeToCp437(std::uint32_t codepoint) {
    if (codepoint >= 0x20 && codepoint < 0x7F) return static_cast<int>(codepoint);
    for (int code = 0x80; code < 256; ++code) {
        if (kCp437[code] == codepoint) return code;
    }
    return -1;
}

std::uint32_t NextUtf8Codepoint(const unsigned char*& p) {
    // The ending NUL is stepped over too, so the caller must stop there.
    const unsigned char c = *p++;
    if (c < 0x80) return c;
    // The lead byte tells how many bytes follow; a stray continuation byte (0x80..0xBF) gives -1.
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
    if (extra < 0) return 0xFFFD;
    // Keeps the lead byte's payload bits: the mask is 0x1F, 0x0F or 0x07 for 1, 2 or 3 bytes to
    // follow.
    std::uint32_t cp = c & (0x3F >> extra);
    for (; extra > 0; --extra) {
        // A NUL fails this test, so a cut-off sequence is not read past the string's end; p stays
        // on the offending byte for the next call.
        if ((*p & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (*p++ & 0x3F);
    }
    return cp;
}

}  // namespace pc
