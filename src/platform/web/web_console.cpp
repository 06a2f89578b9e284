// The web backend's text console: an 80 x 25 screen in 16 colours that the page shows, and the program's end.
#include <limits>

#include "platform/ansi.h"
#include "platform/console.h"
#include "platform/process.h"
#include "platform/web/web_internal.h"
#include "platform/web/web_page.h"

namespace webpc {
namespace {

constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr std::uint8_t kDefaultColour = 7;

// Each cell as the page shows it: the character's Unicode value (all of code page 437 lies below U+10000)
// and its colour.
std::uint16_t glyphs[kRows * kColumns];
std::uint8_t cellColours[kRows * kColumns];
int row = 0, column = 0;
std::uint8_t colour = kDefaultColour;

// Nothing is handed to the page until the program writes, so that a restarted program's screen starts
// with what the last one left, as a PC's text screen does.
bool written = false;
bool changed = false;

void ClearCells(int first, int count) {
    for (int i = first; i < first + count; ++i) {
        glyphs[i] = ' ';
        cellColours[i] = kDefaultColour;
    }
}

// A new line at the bottom moves the screen up, as the terminal does.
void NextLine() {
    column = 0;
    if (++row < kRows) return;
    row = kRows - 1;
    for (int i = 0; i < (kRows - 1) * kColumns; ++i) {
        glyphs[i] = glyphs[i + kColumns];
        cellColours[i] = cellColours[i + kColumns];
    }
    ClearCells((kRows - 1) * kColumns, kColumns);
}

void Touch() {
    written = true;
    changed = true;
    NotePictureMayHaveChanged();
}

}  // namespace

void ResetTextScreen() {
    ClearCells(0, kRows * kColumns);
    row = column = 0;
    Touch();
}

void ShowTextScreen() {
    if (!written || !changed) return;
    changed = false;
    PageShowText(glyphs, cellColours);
}

}  // namespace webpc

namespace pc {

void ConsoleColour(std::uint8_t c) { webpc::colour = c & 15; }

void ConsoleWrite(const std::uint8_t* chars, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const int cell = webpc::row * webpc::kColumns + webpc::column;
        webpc::glyphs[cell] = static_cast<std::uint16_t>(pc::Cp437ToUnicode(chars[i]));
        webpc::cellColours[cell] = webpc::colour;
        if (++webpc::column == webpc::kColumns) webpc::NextLine();
    }
    if (count != 0) webpc::Touch();
}

void ConsoleNewLine() {
    webpc::NextLine();
    webpc::Touch();
}

// The page keeps the last picture or text screen and offers to start the program again. The module stays
// asleep for good: nothing is left to run, and nothing is unwound through the page's event handlers.
void Exit(int code) {
    webpc::ShowIfChanged();
    webpc::PageEnded(code);
    for (;;) webpc::PageSleep(std::numeric_limits<double>::infinity(), false);
}

}  // namespace pc
