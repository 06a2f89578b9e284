// The web backend's text console: the 80 x 25 text screen that the page shows, as text and as a picture in the
// VGA's font, and the program's end.
#include <emscripten/emscripten.h>

#include <limits>

#include "platform/ansi.h"
#include "platform/console.h"
#include "platform/display.h"
#include "platform/process.h"
#include "platform/text_screen.h"
#include "platform/vga.h"
#include "platform/web/web_internal.h"
#include "platform/web/web_page.h"

namespace web {
namespace {

// Nothing is handed to the page until the program writes, so that a restarted program's screen starts
// with what the last one left, as a PC's text screen does.
bool written = false;
bool changed = false;
std::uint32_t shownVersion = 0;

// The screen's cells as the page's text (one Unicode character and one colour a cell), and its picture.
std::uint16_t glyphs[pc::kTextRows * pc::kTextColumns];
std::uint8_t cellColours[pc::kTextRows * pc::kTextColumns];
std::uint8_t pixels[pc::kTextPixelWidth * pc::kTextPixelHeight];
std::uint32_t rgba[pc::kTextPixelWidth * pc::kTextPixelHeight];
// The picture's colours by pixel value: the 16 text colours, repeated.
std::uint32_t textColours[256];

void Touch() {
    written = true;
    changed = true;
    NotePictureMayHaveChanged();
}

}  // namespace

void ResetTextScreen() { Touch(); }

void ShowTextScreen(bool coloursChanged) {
    if (!written) return;
    const bool cellsChanged = changed || pc::TextScreenVersion() != shownVersion;
    if (!cellsChanged && !coloursChanged) return;
    changed = false;
    shownVersion = pc::TextScreenVersion();
    if (cellsChanged) {
        const pc::TextCell* cells = pc::TextScreenCells();
        for (int i = 0; i < pc::kTextRows * pc::kTextColumns; ++i) {
            glyphs[i] = static_cast<std::uint16_t>(pc::Cp437ToUnicode(cells[i].code));
            cellColours[i] = cells[i].colour;
        }
        PageShowText(glyphs, cellColours);
        pc::RenderTextScreen(pixels);
    }
    // The picture in the VGA's font, its colours the first 16 entries of the DAC.
    std::uint32_t colours[256];
    DacColours(pc::DacEntries(), colours);
    for (int i = 0; i < 256; ++i) textColours[i] = colours[i & 15];
    for (std::size_t i = 0; i < sizeof pixels; ++i) rgba[i] = textColours[pixels[i]];
    PageShowTextPicture(reinterpret_cast<const std::uint8_t*>(rgba));
}

const std::uint8_t* TextPixels() { return pixels; }

const std::uint32_t* TextColours() { return textColours; }

}  // namespace web

extern "C" {

// The Unicode character of a code page 437 code, for text screens that come from elsewhere (an online match).
EMSCRIPTEN_KEEPALIVE int vv_cp437_unicode(int code) {
    return code < 0 || code > 255 ? -1 : static_cast<int>(pc::Cp437ToUnicode(static_cast<std::uint8_t>(code)));
}

// A text screen from elsewhere (an online match's farewell), shown as the program's own in the VGA's font:
// the page clears the screen, writes it cell by cell and line by line, and shows it.
EMSCRIPTEN_KEEPALIVE void vv_text_clear() { pc::SetMode(pc::kModeText); }

EMSCRIPTEN_KEEPALIVE void vv_text_put(int colour, int code) {
    const auto character = static_cast<std::uint8_t>(code);
    pc::ConsoleColour(static_cast<std::uint8_t>(colour & 15));
    pc::ConsoleWrite(&character, 1);
}

EMSCRIPTEN_KEEPALIVE void vv_text_new_line() { pc::ConsoleNewLine(); }

EMSCRIPTEN_KEEPALIVE void vv_text_show() { web::ShowIfChanged(); }

}  // extern "C"

namespace pc {

void ConsoleColour(std::uint8_t c) { TextScreenColour(c); }

void ConsoleWrite(const std::uint8_t* chars, std::size_t count) {
    TextScreenWrite(chars, count);
    if (count != 0) web::Touch();
}

void ConsoleNewLine() {
    TextScreenNewLine();
    web::Touch();
}

// The page keeps the last picture or text screen and offers to start the program again. The module stays
// asleep for good: nothing is left to run, and nothing is unwound through the page's event handlers.
void Exit(int code) {
    web::ShowIfChanged();
    web::PageEnded(code);
    for (;;) web::PageSleep(std::numeric_limits<double>::infinity(), false);
}

}  // namespace pc
