// The message codec and the screen changes: round trips, and refusals of bytes that are not messages.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "net/protocol.h"
#include "net/screen_copy.h"

#include <zlib.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Pins down the bytes of the messages and the changes that keep a screen copy current. Client
// messages are compared byte by byte, server messages by decoding and encoding them again, and bad
// input by what is left in error. MakeChanges goes from an old copy to the current screen, and the
// deflated flag it sets has to reach ApplyChanges together with its bytes. TokenOf fills a token
// with values rising from first, so that a shifted or missing byte shows.
net::SeatToken TokenOf(std::uint8_t first) {
    net::SeatToken token{};
    for (std::size_t i = 0; i < token.size(); ++i) token[i] = static_cast<std::uint8_t>(first + i);
    return token;
}

TEST(Protocol, ClientMessagesHaveTheirDocumentedBytes) {
    // Numbers go low byte first: 0x01020304 becomes 4, 3, 2, 1, followed by the character and the
    // scan code.
    EXPECT_EQ(net::Encode(net::ClientMessage{net::Key{0x01020304, 0, 72}}), (Bytes{0x02, 4, 3, 2, 1, 0, 72}));
    EXPECT_EQ(net::Encode(net::ClientMessage{net::Leave{}}), Bytes{0x03});
    // 319 is 0x013F, written 0x3F, 0x01. The y of 0x0102 lies below the picture's 200 rows; it is
    // here for the byte order, and the range is checked on decoding.
    EXPECT_EQ(net::Encode(net::ClientMessage{net::Click{0x01020304, 319, 0x0102}}),
              (Bytes{0x04, 4, 3, 2, 1, 0x3F, 0x01, 0x02, 0x01}));
    std::string error;
    const auto click = net::DecodeClient(Bytes{0x04, 9, 0, 0, 0, 0x3F, 0x01, 199, 0}, error);
    ASSERT_TRUE(click) << error;
    EXPECT_EQ(std::get<net::Click>(*click).sequence, 9u);
    EXPECT_EQ(std::get<net::Click>(*click).x, 319);
    EXPECT_EQ(std::get<net::Click>(*click).y, 199);
    EXPECT_FALSE(std::get<net::Click>(*click).tap);
    // A finger's tap is a click with a tenth byte of 1.
    EXPECT_EQ(net::Encode(net::ClientMessage{net::Click{2, 5, 6, true}}), (Bytes{0x04, 2, 0, 0, 0, 5, 0, 6, 0, 1}));
    const auto tap = net::DecodeClient(Bytes{0x04, 2, 0, 0, 0, 5, 0, 6, 0, 1}, error);
    ASSERT_TRUE(tap) << error;
    EXPECT_TRUE(std::get<net::Click>(*tap).tap);
    // The type, one more byte and sixteen token bytes running from 9 to 24 make 18.
    const Bytes hello = net::Encode(net::ClientMessage{net::Hello{1, TokenOf(9)}});
    ASSERT_EQ(hello.size(), 18u);
    EXPECT_EQ(hello[0], 0x01);
    EXPECT_EQ(hello[1], 1);
    EXPECT_EQ(hello[2], 9);
    EXPECT_EQ(hello[17], 24);
}

TEST(Protocol, ServerMessagesReadBackAsWritten) {
    net::Welcome welcome;
    welcome.seat = 2;
    ASSERT_TRUE(net::ParseRoom("0123456789abcdef", welcome.room));
    welcome.token = TokenOf(200);
    welcome.lastKey = 0x01020304;
    net::Text text;
    // The empty first line must survive as a line of its own, and 0xDB tries a character above
    // 127.
    text.lines = {{}, {{15, 'V'}, {7, 0xDB}}};
    net::Picture picture{net::kPictureWaitingForYou, 77, {1, 2, 3}};
    net::Seats seats;
    seats.seat[1] = net::SeatState::Away;

    std::string error;
    for (const net::ServerMessage& message :
         {net::ServerMessage{welcome}, net::ServerMessage{text}, net::ServerMessage{picture}, net::ServerMessage{seats},
          net::ServerMessage{net::End{net::EndReason::Idle, 3}}, net::ServerMessage{net::Say{"Pelaaja 1 voitti."}}}) {
        const auto decoded = net::DecodeServer(net::Encode(message), error);
        ASSERT_TRUE(decoded) << error;
        // Encoding the decoded message again compares every kind with one line. A field that
        // Encode itself left out would not show this way, so parts of the text are also read
        // directly below.
        EXPECT_EQ(net::Encode(*decoded), net::Encode(message));
    }
    const auto back = net::DecodeServer(net::Encode(net::ServerMessage{text}), error);
    const auto& lines = std::get<net::Text>(*back).lines;
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].empty());
    EXPECT_EQ(lines[1][1].character, 0xDB);
}

TEST(Protocol, RefusesWhatIsNotAMessage) {
    // Lengths are tried on either side of the right one: a key has 7 bytes, so 6 and 8 are
    // refused. Clicks go one past the edges, to x 320 (0x0140) and y 200, and to y 0x8000, which
    // as a signed 16-bit number would be negative and slip under an upper limit. 0x82 is the type
    // of a server message.
    const struct {
        Bytes bytes;
        const char* why;
    } kClientCases[] = {
        {{}, "empty message"},
        {{0x02, 1, 0, 0, 0, 13}, "bad message length"},
        {{0x02, 1, 0, 0, 0, 13, 28, 0}, "bad message length"},
        {{0x03, 0}, "bad message length"},
        {{0x04, 1, 0, 0, 0, 5, 0, 5}, "bad message length"},
        {{0x04, 1, 0, 0, 0, 5, 0, 5, 0, 2}, "bad message length"},  // a tenth byte that is no tap
        {{0x04, 1, 0, 0, 0, 5, 0, 5, 0, 1, 0}, "bad message length"},
        {{0x04, 1, 0, 0, 0, 0x40, 0x01, 5, 0}, "click off the picture"},  // x 320
        {{0x04, 1, 0, 0, 0, 5, 0, 200, 0}, "click off the picture"},
        {{0x04, 1, 0, 0, 0, 5, 0, 0, 0x80}, "click off the picture"},
        {{0x01, 1}, "bad message length"},
        {{0x82, 0, 0, 0, 0, 0}, "unknown message type"},
        {{0x7F}, "unknown message type"},
    };
    for (const auto& c : kClientCases) {
        std::string error;
        EXPECT_FALSE(net::DecodeClient(c.bytes, error));
        EXPECT_EQ(error, c.why);
    }
    const Bytes kServerCases[] = {
        {0x82, 0, 0, 0, 0},  // picture without its acknowledgement
        {0x84, 1, 4},        // no such seat state
        {0x85, 9, 0},        // no such end reason
        {0x83, 16, 'x'},     // text colour past 15
        {0x83, 7},           // a colour without its character
        {0x81, 1, 3},        // welcome cut short
    };
    for (const Bytes& bytes : kServerCases) {
        std::string error;
        EXPECT_FALSE(net::DecodeServer(bytes, error)) << int(bytes[0]);
        // That there is a reason is enough here; its words are left open.
        EXPECT_FALSE(error.empty());
    }
}

// A close reason's words with the code before them taken off; a reason without one is all words.
TEST(Protocol, CloseWordsLeaveOutTheCode) {
    // "room_full" and "busy" before the colon count as codes. "Odd" with its capital and an empty
    // one do not, so those reasons stay whole.
    const struct {
        const char* reason;
        const char* words;
    } kCases[] = {
        {"room_full: room is full", "room is full"},
        {"room is full", "room is full"},
        {"busy: server is busy, try again later", "server is busy, try again later"},
        {"Odd: words", "Odd: words"},
        {": words", ": words"},
        {"", ""},
    };
    for (const auto& c : kCases) EXPECT_EQ(net::CloseWords(c.reason), c.words) << c.reason;
}

TEST(Protocol, RoomCodesAreSixteenLowercaseHexDigits) {
    net::RoomCode room;
    EXPECT_TRUE(net::ParseRoom("00ff00ff00ff00ff", room));
    EXPECT_EQ(net::RoomText(room), "00ff00ff00ff00ff");
    // One digit short, one too many, capitals, and a letter past f. The path is sixteen characters
    // long, so a check of the length alone would let it through.
    for (const char* bad :
         {"", "00ff00ff00ff00f", "00ff00ff00ff00ff0", "00FF00ff00ff00ff", "00ff00ff00ff00fg", "../../etc/passwd"}) {
        EXPECT_FALSE(net::ParseRoom(bad, room)) << bad;
    }
}

// A copy kept up to date through the changes must equal the screen, whatever changed.
TEST(ScreenChanges, BringACopyUpToDate) {
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 random(5);
    net::ScreenCopy screen{}, copy{};
    // Each step starts from the copy the one before brought up to date. After the changes are
    // applied a second MakeChanges must find nothing left. A failed ASSERT leaves only the lambda,
    // so the later steps still run.
    const auto check = [&](const char* what) {
        bool deflated = false;
        const Bytes changes = net::MakeChanges(copy, screen, deflated);
        std::string error;
        ASSERT_TRUE(net::ApplyChanges(copy, changes, deflated, error)) << what << ": " << error;
        EXPECT_EQ(copy, screen) << what;
        EXPECT_TRUE(net::MakeChanges(copy, screen, deflated).empty()) << what;
    };
    check("nothing changed");
    screen.back() = 63;
    screen.front() = 1;
    check("first and last bytes");
    // The two unchanged bytes between changes are fewer than the four-byte header a new span
    // costs.
    for (std::size_t i = 0; i < net::kScreenBytes; i += 3) screen[i] = static_cast<std::uint8_t>(i);
    check("every third byte");
    for (auto& b : screen) b = static_cast<std::uint8_t>(random());
    check("noise everywhere");
    // Steps of 7 to 11 leave 6 to 10 untouched bytes between changes, and the XOR with a nonzero
    // value makes sure that each byte hit really differs.
    for (std::size_t i = 0; i < net::kScreenBytes; i += 7 + random() % 5) screen[i] ^= 0x5A;
    check("scattered bytes with gaps around the span header size");
    screen.fill(0);
    check("back to black");
}

TEST(ScreenChanges, LargeChangesAreDeflatedAndSmallOnesAreNot) {
    net::ScreenCopy black{}, board{};
    board.fill(250);
    bool deflated = false;
    const Bytes whole = net::MakeChanges(black, board, deflated);
    EXPECT_TRUE(deflated);
    EXPECT_LT(whole.size(), 2000u);
    net::ScreenCopy one = black;
    // This is the first byte of colour 255, with three bytes to a colour behind the pixels. A lone
    // change costs a four-byte header and its one byte, 5 in all, and the flag left true above
    // must be turned off again.
    one[net::kVideoBytes + 3 * 255] = 63;
    EXPECT_EQ(net::MakeChanges(black, one, deflated).size(), 5u);
    EXPECT_FALSE(deflated);
}

TEST(ScreenChanges, RefusesChangesThatDoNotFit) {
    // A span is a two-byte skip and a two-byte length, low byte first, then that many bytes.
    // 0xFCFF skips 64767 of the screen's 64768 bytes, so a length of 2 runs one past the end.
    const struct {
        Bytes spans;
        const char* why;
    } kCases[] = {
        {{0x00, 0x00, 0x02, 0x00, 1}, "cut-off span"},
        {{0x00, 0x00}, "cut-off span"},
        {{0x00, 0xFD, 0x01, 0x00, 1}, "span past the end of the screen"},     // skip 64768
        {{0xFF, 0xFC, 0x02, 0x00, 1, 2}, "span past the end of the screen"},  // last byte and one more
    };
    for (const auto& c : kCases) {
        net::ScreenCopy copy{};
        std::string error;
        EXPECT_FALSE(net::ApplyChanges(copy, c.spans, false, error));
        EXPECT_EQ(error, c.why);
    }
    net::ScreenCopy copy{};
    std::string error;
    // 0x78 0x9C is a valid zlib header and the data after it is cut short, so the refusal has to
    // come from inflating.
    EXPECT_FALSE(net::ApplyChanges(copy, {0x78, 0x9c, 1, 2, 3}, true, error));
    EXPECT_EQ(error, "bad compressed changes");
    // A small deflated stream that inflates past the limit.
    const Bytes huge(net::kMaxChangeBytes + 1, 0);
    uLongf size = compressBound(static_cast<uLong>(huge.size()));
    Bytes packed(size);
    // size goes in as the room available and comes out as the bytes written, which is why packed
    // is cut to it afterwards. The input is all zeros and one byte over the limit, so it packs
    // small and only its inflated size gives it away.
    ASSERT_EQ(compress2(packed.data(), &size, huge.data(), static_cast<uLong>(huge.size()), 9), Z_OK);
    packed.resize(size);
    EXPECT_FALSE(net::ApplyChanges(copy, packed, true, error));
    EXPECT_EQ(error, "changes too large");
}

}  // namespace
