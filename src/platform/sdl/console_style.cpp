// The text console's style from the environment, decided once at start.
#include "platform/sdl/console_style.h"

#include <langinfo.h>
#include <strings.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace sdl {
namespace {

bool NamesUtf8(const char* name) {
    if (name == nullptr) return false;
    for (const char* p = name; *p != '\0'; ++p) {
        if (strncasecmp(p, "utf-8", 5) == 0 || strncasecmp(p, "utf8", 4) == 0) return true;
    }
    return false;
}

// The locale name that decides the character type: the first of LC_ALL, LC_CTYPE, LANG that is set.
const char* CtypeLocaleName() {
    for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(var);
        if (value != nullptr && *value != '\0') return value;
    }
    return nullptr;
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

pc::TerminalStyle DetectTerminalStyle() {
    // Setting the character type from the environment also lets the X input method compose in that locale.
    const bool localeSet = std::setlocale(LC_CTYPE, "") != nullptr;
    const char* codeset = localeSet ? nl_langinfo(CODESET) : nullptr;
    return ChooseTerminalStyle(isatty(STDOUT_FILENO) == 1, std::getenv("TERM"),
                               LocaleIsUtf8(codeset, CtypeLocaleName()));
}

}  // namespace sdl
