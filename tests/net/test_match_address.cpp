// Match addresses as players paste them: the server's address, the room link, and what is not one.
#include <gtest/gtest.h>

#include "net/match_address.h"

namespace {

// Puts addresses through ParseMatchAddress, which fills in a host, a port and an optional room, or
// returns false with the reason in error. A room is found in the path or in the query, and both
// lead to the same WebSocket path. Links made by RoomLink have to pass through the same parser.
TEST(MatchAddress, ReadsTheFormsPlayersPaste) {
    // Without a port 80 is taken, and the brackets around an IPv6 host are dropped.
    const struct {
        const char* url;
        const char* host;
        std::uint16_t port;
        const char* room;  // empty: make a match
    } kCases[] = {
        {"ws://127.0.0.1:8080/", "127.0.0.1", 8080, ""},
        {"ws://example.org", "example.org", 80, ""},
        {"ws://example.org:9000/ws", "example.org", 9000, ""},
        {"ws://[::1]:8080/", "::1", 8080, ""},
        {"ws://h:1/ws/0123456789abcdef", "h", 1, "0123456789abcdef"},
        {"http://h:8080/?room=0123456789abcdef", "h", 8080, "0123456789abcdef"},
        {"http://h/?lang=fi&room=0123456789abcdef#x", "h", 80, "0123456789abcdef"},
    };
    for (const auto& c : kCases) {
        net::MatchAddress address;
        std::string error;
        ASSERT_TRUE(net::ParseMatchAddress(c.url, address, error)) << c.url << ": " << error;
        EXPECT_EQ(address.host, c.host) << c.url;
        EXPECT_EQ(address.port, c.port) << c.url;
        EXPECT_EQ(address.room ? net::RoomText(*address.room) : "", c.room) << c.url;
        EXPECT_EQ(net::WebSocketPath(address), *c.room ? std::string("/ws/") + c.room : "/ws") << c.url;
    }
}

TEST(MatchAddress, RefusesWhatIsNotOne) {
    // 65536 is one past the largest 16-bit port. The room codes fail by their length, 4 or 17
    // digits, or by their capitals.
    const struct {
        const char* url;
        const char* why;
    } kCases[] = {
        {"ftp://h/", "not a ws:// or http:// address"},
        {"127.0.0.1:8080", "not a ws:// or http:// address"},
        {"wss://h/", "this client speaks only ws:// and http://; reach a TLS server through a local proxy"},
        {"ws://h:0/", "bad port"},
        {"ws://h:65536/", "bad port"},
        {"ws://h:80x/", "bad port"},
        {"ws://:80/", "bad host"},
        {"ws://user@h/", "bad host"},
        {"ws://h/ws/0123", "bad room code"},
        {"http://h/?room=0123456789ABCDEF", "bad room code"},
        {"http://h/?room=0123456789abcdef0", "bad room code"},
        {"http://h/other", "no room in the address"},
    };
    for (const auto& c : kCases) {
        net::MatchAddress address;
        std::string error;
        EXPECT_FALSE(net::ParseMatchAddress(c.url, address, error)) << c.url;
        EXPECT_EQ(error, c.why) << c.url;
    }
}

TEST(MatchAddress, TheRoomLinkReadsBackAsTheSameRoom) {
    net::RoomCode room;
    ASSERT_TRUE(net::ParseRoom("fedcba9876543210", room));
    // "::1" is the hard case: its own colons must not be taken for the one before the port.
    for (const char* host : {"127.0.0.1", "::1", "example.org"}) {
        const std::string link = net::RoomLink(host, 8080, room);
        net::MatchAddress address;
        std::string error;
        ASSERT_TRUE(net::ParseMatchAddress(link, address, error)) << link << ": " << error;
        EXPECT_EQ(address.host, host);
        EXPECT_EQ(net::RoomText(*address.room), "fedcba9876543210");
    }
}

}  // namespace
