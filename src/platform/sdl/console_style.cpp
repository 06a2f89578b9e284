// The text console's style from the environment, decided once at start; the system's part of it is in
// console_style_posix.cpp and _windows.cpp.
#include "platform/sdl/console_style.h"

#include <cctype>
#include <cstring>

namespace sdl {
namespace {

// Whether text starts with word, in either case.
bool StartsWithWord(const char* text, const char* word) {
    for (; *word != '\0'; ++text, ++word) {
        if (std::tolower(static_cast<unsigned char>(*text)) != *word) return false;
    }
    return true;
}

bool NamesUtf8(const char* name) {
    if (name == nullptr) return false;
    for (const char* p = name; *p != '\0'; ++p) {
        if (StartsWithWord(p, "utf-8") || StartsWithWord(p, "utf8")) return true;
    }
    return false;
}

}  // namespace

bool LocaleIsUtf8(const char* codeset, const char* localeName) {
    if (codeset != nullptr) return NamesUtf8(codeset);
    return NamesUtf8(localeName);
}

pc::TerminalStyle ChooseTerminalStyle(bool stdoutIsTerminal, const char* term, bool utf8Locale) {
    const bool knownTerminal = term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
    const bool colours = stdoutIsTerminal && knownTerminal;
    return {colours, utf8Locale, colours};
}

}  // namespace sdl
