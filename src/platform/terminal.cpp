// Terminal output of the text console: colours written lazily, characters encoded once, errors ignored.
#include "platform/terminal.h"

#include "platform/ansi.h"

namespace pc {
namespace {

std::FILE* out = nullptr;
TerminalStyle style = {true, true};
std::uint8_t colour = 7;
int writtenColour = -1;  // the colour the terminal shows, -1 for its own default

constexpr std::uint8_t kFullBlock = 219;
constexpr std::uint8_t kMediumShade = 177;

std::FILE* Out() { return out != nullptr ? out : stdout; }

// A closed or broken output only loses the text; the game goes on and exits as it would.
void Put(const char* bytes, std::size_t n) { (void)std::fwrite(bytes, 1, n, Out()); }

}  // namespace

void TerminalConfigure(std::FILE* file, TerminalStyle newStyle) {
    out = file;
    style = newStyle;
    writtenColour = -1;
}

void TerminalColour(std::uint8_t c) { colour = c & 15; }

void TerminalWrite(const std::uint8_t* chars, std::size_t count) {
    if (count == 0) return;
    if (style.ansiColours && writtenColour != colour) {
        char esc[12];
        Put(esc, AnsiColourEscape(colour, esc, style.onBlack));
        writtenColour = colour;
    }
    // Without colours, the blocks of the flag's cross would look like the rest of it.
    const bool shadeBlocks = !style.ansiColours && colour != 15 && colour != 7;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t c = chars[i];
        char buf[3];
        if (c == kFullBlock && shadeBlocks) {
            if (style.utf8) {
                Put(buf, Cp437ToUtf8(kMediumShade, buf));
            } else {
                Put("+", 1);
            }
        } else if (style.utf8) {
            Put(buf, Cp437ToUtf8(c, buf));
        } else if (c >= 0x20 && c < 0x7F) {
            buf[0] = static_cast<char>(c);
            Put(buf, 1);
        } else {
            const bool block = (c >= 176 && c <= 178) || (c >= 219 && c <= 223);
            buf[0] = block ? '#' : '?';
            Put(buf, 1);
        }
    }
}

void TerminalNewLine() { Put("\n", 1); }

void TerminalRestore() {
    if (writtenColour != -1) {
        Put(kAnsiReset, 4);
        writtenColour = -1;
    }
    (void)std::fflush(Out());
}

}  // namespace pc
