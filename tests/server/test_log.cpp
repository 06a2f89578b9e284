// The log's lines: each value comes back out of its line unambiguously, whatever bytes a client put in it.
#include <gtest/gtest.h>

#include <string>

#include "server/log.h"

namespace {

using namespace std::string_literals;

// Checks that FormatEvent writes the event's name and then its fields in order, and that Log sends
// that line to standard error behind the program's prefix. A value holding a blank, an equals
// sign, a quote, a backslash, or a control or non-ASCII byte is quoted and escaped, so it cannot
// pass for another field.
TEST(Log, ValuesAreBareOnlyWhenNothingInThemCouldSplitTheLine) {
    const struct {
        // A std::string carries the embedded NUL of one case through to the formatter, where a
        // plain C string would end at it.
        std::string value, written;
    } cases[] = {
        {"127.0.0.1", "127.0.0.1"},
        {"[::1]:8080", "[::1]:8080"},
        {"", "\"\""},
        {"room is full", "\"room is full\""},
        {"a=b", "\"a=b\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"C:\\path", "\"C:\\\\path\""},
        {"two\nlines\r\tand", "\"two\\nlines\\r\\tand\""},
        {"x event=forged", "\"x event=forged\""},
        {"nul\0bell\a\x1b[2J"s, "\"nul\\x00bell\\x07\\x1b[2J\""},
        {"\xc3\xa4ij\xff\x7f", "\"\\xc3\\xa4ij\\xff\\x7f\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(server::FormatEvent("seat_refused", {{"reason", c.value}}), "event=seat_refused reason=" + c.written)
            << c.value;
    }
}

TEST(Log, AnEventIsItsNameThenItsFieldsInOrderOnOneLine) {
    EXPECT_EQ(server::FormatEvent("listening", {}), "event=listening");
    EXPECT_EQ(server::FormatEvent("seat_joined", {{"room", "3f9c02ab"}, {"seat", 2}, {"peer", "192.0.2.7"}}),
              "event=seat_joined room=3f9c02ab seat=2 peer=192.0.2.7");
    // The largest 64-bit value must not come out as -1.
    EXPECT_EQ(server::FormatEvent("descriptors_short", {{"refused", std::uint64_t{18446744073709551615u}}}),
              "event=descriptors_short refused=18446744073709551615");
    testing::internal::CaptureStderr();
    // The std::uint8_t must print as the digit 3, not as the character with code 3.
    server::Log("match_ended", {{"room", "3f9c02ab"}, {"reason", "game over"}, {"exit", std::uint8_t{3}}});
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "viivaruutu-server: event=match_ended room=3f9c02ab reason=\"game over\" exit=3\n");
}

}  // namespace
