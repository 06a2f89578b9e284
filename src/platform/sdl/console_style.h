// How the windowed build writes its text console to standard output: colours and character encoding.
#pragma once

#include "platform/terminal.h"

namespace sdl {

// True for a UTF-8 locale: from the C library's codeset, or (when the locale could not be set, codeset
// null) from the locale's name in the environment.
bool LocaleIsUtf8(const char* codeset, const char* localeName);

// ANSI colours only for a terminal whose TERM is set and not "dumb", on a black background so that they read
// on a light terminal too; UTF-8 as the locale says.
pc::TerminalStyle ChooseTerminalStyle(bool stdoutIsTerminal, const char* term, bool utf8Locale);

// The style for this process: standard output, TERM, and the locale of LC_ALL, LC_CTYPE or LANG.
pc::TerminalStyle DetectTerminalStyle();

}  // namespace sdl
