// Terminal output of the text console: colours, code page 437 in UTF-8 or plain, and the reset.
#include "platform/terminal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/ansi.h"

namespace {

std::string Render(pc::TerminalStyle style, void (*write)()) {
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    pc::TerminalConfigure(out, style);
    write();
    pc::TerminalRestore();
    std::fclose(out);
    std::string text(buffer, size);
    std::free(buffer);
    pc::TerminalConfigure(stdout, {true, true});
    return text;
}

void FlagRow() {
    const std::uint8_t white[] = {219, 219}, name[] = {'O', 'k', 132};
    pc::TerminalColour(15);
    pc::TerminalWrite(white, 2);
    pc::TerminalColour(9);
    pc::TerminalWrite(white, 1);
    pc::TerminalNewLine();
    pc::TerminalColour(9);
    pc::TerminalWrite(name, 3);
    pc::TerminalColour(7);
}

TEST(Terminal, ColoursAndUtf8) {
    EXPECT_EQ(Render({true, true}, FlagRow), "\x1b[97m\u2588\u2588\x1b[94m\u2588\nOk\u00e4\x1b[0m");
}

TEST(Terminal, ColoursOnBlack) {
    EXPECT_EQ(Render({true, true, true}, FlagRow), "\x1b[97;40m\u2588\u2588\x1b[94;40m\u2588\nOk\u00e4\x1b[0m");
}

// Without colours the cross's blocks (colour 9) are shades, so that the flag still shows its cross.
TEST(Terminal, PlainAndAscii) {
    EXPECT_EQ(Render({false, false}, FlagRow), "##+\nOk?");
    EXPECT_EQ(Render({false, true}, FlagRow), "\u2588\u2588\u2592\nOk\u00e4");
}

TEST(Terminal, NothingWrittenNoReset) {
    EXPECT_EQ(Render({true, true}, [] { pc::TerminalNewLine(); }), "\n");
}

TEST(Cp437, Conversions) {
    struct Case {
        std::uint8_t code;
        std::uint32_t unicode;
        const char* utf8;
    } cases[] = {
        {'A', 'A', "A"},       {132, 0xE4, "\u00e4"}, {142, 0xC4, "\u00c4"}, {148, 0xF6, "\u00f6"},
        {153, 0xD6, "\u00d6"}, {134, 0xE5, "\u00e5"}, {143, 0xC5, "\u00c5"}, {219, 0x2588, "\u2588"},
    };
    for (const Case& c : cases) {
        char out[4] = {};
        out[pc::Cp437ToUtf8(c.code, out)] = '\0';
        EXPECT_STREQ(out, c.utf8);
        EXPECT_EQ(pc::UnicodeToCp437(c.unicode), c.code);
    }
    EXPECT_EQ(pc::UnicodeToCp437(0x20AC), -1);  // the euro sign is not in the code page
}

}  // namespace
