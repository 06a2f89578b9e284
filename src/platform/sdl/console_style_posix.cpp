// The text console's style on a POSIX system: whether standard output is a terminal, TERM, and the locale.
#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <initializer_list>

#include "platform/sdl/console_style.h"

namespace sdl {
namespace {

// The locale name that decides the character type: the first of LC_ALL, LC_CTYPE, LANG that is set.
const char* CtypeLocaleName() {
    for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(var);
        if (value != nullptr && *value != '\0') return value;
    }
    return nullptr;
}

}  // namespace

pc::TerminalStyle DetectTerminalStyle() {
    // Setting the character type from the environment also lets the X input method compose in that locale.
    const bool localeSet = std::setlocale(LC_CTYPE, "") != nullptr;
    const char* codeset = localeSet ? nl_langinfo(CODESET) : nullptr;
    return ChooseTerminalStyle(isatty(STDOUT_FILENO) == 1, std::getenv("TERM"),
                               LocaleIsUtf8(codeset, CtypeLocaleName()));
}

}  // namespace sdl
