// The link between the server and a match process: each datagram reads back as written, and a datagram
// from the other process that is not exactly one is refused.
#include <gtest/gtest.h>

#include "net/match_link.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Checks the codec in both directions: what the server encodes DecodeToMatch must read, and what
// the match encodes DecodeFromMatch must read. The last test gives each decoder malformed
// datagrams, one of the opposite direction among them. Several start from a valid datagram and
// alter one thing, so that a refusal can be put down to one rule. Refused pairs the bytes with the
// words printed if a decoder accepts them.
struct Refused {
    Bytes datagram;
    const char* what;
};

TEST(MatchLink, WhatTheServerSendsReadsBackAsWritten) {
    for (const net::SeatNews news : {net::SeatNews::Join, net::SeatNews::Away, net::SeatNews::Credit}) {
        for (const int seat : {1, 2}) {
            const auto back = net::DecodeToMatch(net::EncodeToMatch(news, seat));
            ASSERT_TRUE(back);
            EXPECT_EQ(back->news, news);
            EXPECT_EQ(back->seat, seat);
        }
    }
    // The four bytes of the sequence all differ and have their top bit set, so swapped bytes, a
    // narrowed number or a wrong sign would show.
    const net::Key key{0xFEDCBA98, 0xE0, 0x48};
    const auto back = net::DecodeToMatch(net::EncodeToMatch(net::SeatNews::Key, 2, key));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->news, net::SeatNews::Key);
    EXPECT_EQ(back->seat, 2);
    EXPECT_EQ(back->key.sequence, key.sequence);
    EXPECT_EQ(back->key.character, key.character);
    EXPECT_EQ(back->key.scan, key.scan);
    // 319 and 199 are the last column and row of the picture, and 319 (0x013F) needs both bytes of
    // its field.
    const net::Click click{0x01020304, 319, 199};
    const auto clicked = net::DecodeToMatch(net::EncodeToMatch(1, click));
    ASSERT_TRUE(clicked);
    EXPECT_EQ(clicked->news, net::SeatNews::Click);
    EXPECT_EQ(clicked->seat, 1);
    EXPECT_EQ(clicked->click.sequence, click.sequence);
    EXPECT_EQ(clicked->click.x, click.x);
    EXPECT_EQ(clicked->click.y, click.y);
}

TEST(MatchLink, WhatTheMatchSendsReadsBackAsWritten) {
    // An encoded server message travels whole behind the seat and must come back byte for byte.
    const Bytes picture = net::Encode(net::ServerMessage{net::Picture{net::kPictureDeflated, 9, {1, 2, 3}}});
    for (const int seat : {1, 2}) {
        const Bytes datagram = net::EncodeForSeat(seat, picture);
        const auto back = net::DecodeFromMatch(datagram);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->news, net::MatchNews::ForSeat);
        EXPECT_EQ(back->seat, seat);
        EXPECT_EQ(Bytes(back->message.begin(), back->message.end()), picture);
    }
    // 0xC8 is 200, above 127: read back as a signed byte it would come out as -56.
    const auto exit = net::DecodeFromMatch(net::EncodeExit(0xC8));
    ASSERT_TRUE(exit);
    EXPECT_EQ(exit->news, net::MatchNews::Exit);
    EXPECT_EQ(exit->exitCode, 0xC8);
    const auto idle = net::DecodeFromMatch(net::EncodeIdle());
    ASSERT_TRUE(idle);
    EXPECT_EQ(idle->news, net::MatchNews::Idle);
    const auto diverged = net::DecodeFromMatch(net::EncodeDiverged());
    ASSERT_TRUE(diverged);
    EXPECT_EQ(diverged->news, net::MatchNews::Diverged);
}

// A key to store and its answer carry every bit of their numbers, the step's text whole.
TEST(MatchLink, AStoredKeyAndItsAnswerReadBackAsWritten) {
    // The top bits of index, sequence and check are set to catch signed or narrowed numbers. The
    // step contains spaces, brackets and a comma, so cutting it at one of them would show.
    const net::LoggedKey key{0x80000001, 2, 0xFEDCBA98, 0xC0FFEE01, "wait:1234 [Alt+x key:0,0]"};
    const Bytes datagram = net::EncodeLogged(key);
    const auto back = net::DecodeFromMatch(datagram);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->news, net::MatchNews::Logged);
    EXPECT_EQ(back->logged.index, key.index);
    EXPECT_EQ(back->logged.seat, key.seat);
    EXPECT_EQ(back->logged.sequence, key.sequence);
    EXPECT_EQ(back->logged.check, key.check);
    EXPECT_EQ(back->logged.step, key.step);
    const auto stored = net::DecodeToMatch(net::EncodeStored(0xFEDCBA98));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->news, net::SeatNews::Stored);
    EXPECT_EQ(stored->stored, 0xFEDCBA98u);
}

TEST(MatchLink, RefusesDatagramsThatAreNotOne) {
    Bytes key = net::EncodeToMatch(net::SeatNews::Key, 1, net::Key{7, 13, 28});
    Bytes keyCut = key, keyLong = key, keyNotAKey = key;
    keyCut.pop_back();
    keyLong.push_back(0);
    // Byte 0 is the news, byte 1 the seat, and from byte 2 on stands a client message that begins
    // with its own type. Here the header still announces a key while the message says leave.
    keyNotAKey[2] = net::kLeave;
    Bytes keyAsClick = key;
    // The reverse: the message stays a valid key and only the header now claims a click.
    keyAsClick[0] = static_cast<std::uint8_t>(net::SeatNews::Click);
    const Refused kToMatch[] = {
        {{}, "empty"},
        {{0x10}, "no seat"},
        {{0x10, 0}, "seat 0"},
        {{0x12, 3}, "seat 3"},
        {{0x11, 1, 0}, "away with more after it"},
        {{0x16, 1}, "no such news"},
        {{0x15, 1, 0, 0, 0}, "stored with its number cut short"},
        {{0x14, 1}, "click without its message"},
        {keyAsClick, "click whose message is a key"},
        {{0x00, 1}, "the match's own kind of datagram"},
        {{0x13, 2}, "key without its message"},
        {keyCut, "key cut short"},
        {keyLong, "key with more after it"},
        {keyNotAKey, "key whose message is not a key"},
    };
    for (const auto& c : kToMatch) EXPECT_FALSE(net::DecodeToMatch(c.datagram)) << c.what;

    const Bytes logged = net::EncodeLogged({1, 1, 1, 0, "wait:0 Enter"});
    // The step "wait:0 Enter" is the last 12 characters of the datagram, so dropping 12 bytes
    // leaves the numbers without a step, and the datagram's last byte is the step's last letter.
    Bytes loggedBare(logged.begin(), logged.end() - 12), loggedSeat3 = logged, loggedNewline = logged;
    loggedSeat3[2] = 3;
    loggedNewline[logged.size() - 1] = '\n';
    Bytes loggedLong = logged;
    loggedLong.insert(loggedLong.end(), 200, 'x');
    // The first byte says whom a datagram is for: 1 or 2 is a seat, 0 the server, and then the
    // second byte names the news. The last case is a well-formed key for the match, refused here
    // because 0x13 is none of these.
    const Refused kFromMatch[] = {
        {{}, "empty"},
        {{1}, "for a seat, without a message"},
        {{3, net::kPicture, 0, 0, 0, 0, 0}, "for seat 3"},
        {{0}, "for the server, without what"},
        {{0, 0x01}, "exit without its code"},
        {{0, 0x01, 0, 0}, "exit with more after it"},
        {{0, 0x02, 0}, "idle with more after it"},
        {{0, 0x05}, "no such news"},
        {{0, 0x04, 0}, "diverged with more after it"},
        {loggedBare, "a key to store without its step"},
        {loggedSeat3, "a key to store of seat 3"},
        {loggedNewline, "a key to store whose step runs onto a second line"},
        {loggedLong, "a key to store with a step longer than any"},
        {{0x13, 1, 0x02, 0, 0, 0, 0, 13, 28}, "the server's own kind of datagram"},
    };
    for (const auto& c : kFromMatch) EXPECT_FALSE(net::DecodeFromMatch(c.datagram)) << c.what;
}

}  // namespace
