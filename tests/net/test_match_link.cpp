// The link between the server and a match process: each datagram reads back as written, and a datagram
// from the other process that is not exactly one is refused.
#include <gtest/gtest.h>

#include "net/match_link.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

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
    const net::Key key{0xFEDCBA98, 0xE0, 0x48};
    const auto back = net::DecodeToMatch(net::EncodeToMatch(net::SeatNews::Key, 2, key));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->news, net::SeatNews::Key);
    EXPECT_EQ(back->seat, 2);
    EXPECT_EQ(back->key.sequence, key.sequence);
    EXPECT_EQ(back->key.character, key.character);
    EXPECT_EQ(back->key.scan, key.scan);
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
    const Bytes picture = net::Encode(net::ServerMessage{net::Picture{net::kPictureDeflated, 9, {1, 2, 3}}});
    for (const int seat : {1, 2}) {
        const Bytes datagram = net::EncodeForSeat(seat, picture);
        const auto back = net::DecodeFromMatch(datagram);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->news, net::MatchNews::ForSeat);
        EXPECT_EQ(back->seat, seat);
        EXPECT_EQ(Bytes(back->message.begin(), back->message.end()), picture);
    }
    const auto exit = net::DecodeFromMatch(net::EncodeExit(0xC8));
    ASSERT_TRUE(exit);
    EXPECT_EQ(exit->news, net::MatchNews::Exit);
    EXPECT_EQ(exit->exitCode, 0xC8);
    const auto idle = net::DecodeFromMatch(net::EncodeIdle());
    ASSERT_TRUE(idle);
    EXPECT_EQ(idle->news, net::MatchNews::Idle);
}

TEST(MatchLink, RefusesDatagramsThatAreNotOne) {
    Bytes key = net::EncodeToMatch(net::SeatNews::Key, 1, net::Key{7, 13, 28});
    Bytes keyCut = key, keyLong = key, keyNotAKey = key;
    keyCut.pop_back();
    keyLong.push_back(0);
    keyNotAKey[2] = net::kLeave;
    Bytes keyAsClick = key;
    keyAsClick[0] = static_cast<std::uint8_t>(net::SeatNews::Click);
    const Refused kToMatch[] = {
        {{}, "empty"},
        {{0x10}, "no seat"},
        {{0x10, 0}, "seat 0"},
        {{0x12, 3}, "seat 3"},
        {{0x11, 1, 0}, "away with more after it"},
        {{0x15, 1}, "no such news"},
        {{0x14, 1}, "click without its message"},
        {keyAsClick, "click whose message is a key"},
        {{0x00, 1}, "the match's own kind of datagram"},
        {{0x13, 2}, "key without its message"},
        {keyCut, "key cut short"},
        {keyLong, "key with more after it"},
        {keyNotAKey, "key whose message is not a key"},
    };
    for (const auto& c : kToMatch) EXPECT_FALSE(net::DecodeToMatch(c.datagram)) << c.what;

    const Refused kFromMatch[] = {
        {{}, "empty"},
        {{1}, "for a seat, without a message"},
        {{3, net::kPicture, 0, 0, 0, 0, 0}, "for seat 3"},
        {{0}, "for the server, without what"},
        {{0, 0x01}, "exit without its code"},
        {{0, 0x01, 0, 0}, "exit with more after it"},
        {{0, 0x02, 0}, "idle with more after it"},
        {{0, 0x03}, "no such news"},
        {{0x13, 1, 0x02, 0, 0, 0, 0, 13, 28}, "the server's own kind of datagram"},
    };
    for (const auto& c : kFromMatch) EXPECT_FALSE(net::DecodeFromMatch(c.datagram)) << c.what;
}

}  // namespace
