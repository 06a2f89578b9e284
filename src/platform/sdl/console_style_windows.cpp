// The text console's style on Windows: a console window takes UTF-8 and the terminal's colour escapes once
// asked to; a file or a pipe gets UTF-8 without colours.
#include <windows.h>

#include "platform/sdl/console_style.h"

namespace sdl {

pc::TerminalStyle DetectTerminalStyle() {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    const bool console = out != INVALID_HANDLE_VALUE && out != nullptr && GetConsoleMode(out, &mode) != 0;
    bool escapes = false;
    if (console) {
        (void)SetConsoleOutputCP(CP_UTF8);
        escapes = SetConsoleMode(out, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
    }
    return ChooseTerminalStyle(escapes, escapes ? "windows-console" : nullptr, true);
}

}  // namespace sdl
