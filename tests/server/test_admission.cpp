// The limits across the server's threads: what the tables remember of the addresses, and for how long.
#include <gtest/gtest.h>

#include <string>

#include "server/admission.h"

namespace {

using namespace std::chrono_literals;
using server::Admission;
using server::Clock;

// One address may make its matches a minute; once the minute of its oldest has passed, another.
TEST(Admission, NewMatchesOfAnAddressAreCountedOverTheLastMinute) {
    server::Limits limits;
    limits.newMatchesPerAddress = 3;
    Admission admission(limits);
    server::Shard shard;
    const auto start = Clock::now();
    server::Reason why;
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(admission.AddMatch("192.0.2.1", "room" + std::to_string(i), shard, why, start + i * 10s))
            << why.words;
    }
    EXPECT_FALSE(admission.AddMatch("192.0.2.1", "room3", shard, why, start + 59s));
    EXPECT_STREQ(why.code, server::reason::kTooManyNewMatches.code);
    EXPECT_TRUE(admission.AddMatch("192.0.2.2", "room4", shard, why, start + 59s)) << "another address";
    EXPECT_TRUE(admission.AddMatch("192.0.2.1", "room5", shard, why, start + 60s)) << why.words;
    EXPECT_FALSE(admission.AddMatch("192.0.2.1", "room6", shard, why, start + 69s));
    EXPECT_TRUE(admission.AddMatch("192.0.2.1", "room7", shard, why, start + 70s)) << why.words;
}

// Addresses are forgotten with their minute: 100,000 of them, one match each, 10 ms apart, leave the tables
// holding only those of the last minute, and none once it has passed.
TEST(Admission, TheTablesForgetEachAddressWithItsMinute) {
    server::Limits limits;
    limits.maxMatches = 10;
    Admission admission(limits);
    server::Shard shard;
    const auto start = Clock::now();
    server::Reason why;
    std::size_t most = 0;
    for (int i = 0; i < 100000; ++i) {
        const std::string address = "2001:db8::" + std::to_string(i);
        ASSERT_EQ(admission.Connect(address), Admission::Verdict::Admitted);
        ASSERT_TRUE(admission.AddMatch(address, "room", shard, why, start + i * 10ms)) << why.words;
        admission.RemoveMatch("room");
        admission.Disconnected(address);
        if (i % 1000 == 0) most = std::max(most, admission.Addresses());
    }
    EXPECT_LE(most, 6001u);
    EXPECT_GE(admission.Addresses(), 5999u) << "the last minute's are still counted";
    ASSERT_TRUE(admission.AddMatch("192.0.2.1", "room", shard, why, start + 100000 * 10ms + 60s)) << why.words;
    EXPECT_EQ(admission.Addresses(), 1u);
}

}  // namespace
