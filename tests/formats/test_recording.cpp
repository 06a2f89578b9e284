// Recording a live match: a key is let in only where a replay of the recording would type it.
#include <gtest/gtest.h>

#include <string_view>

#include "formats/recording.h"

namespace {

void Ignore(std::string_view) {}

// One test, since the recorder's clock is the program's own and runs on from one recording to the next.
TEST(Recording, ALiveKeyIsLetInOnlyWhereAReplayWouldTypeIt) {
    formats::RecordingStartTo(Ignore);
    // A whole 14 ms from the start, just before a retrace (one every 1/70 s).
    formats::RecordingDelay(14);
    EXPECT_TRUE(formats::RecordingTypesHere());
    // The game looks and finds nothing: a key let in from now on in this millisecond would be typed by a
    // replay at that look, and then met by the game earlier than it was.
    formats::RecordingKeyTest();
    EXPECT_FALSE(formats::RecordingTypesHere());
    formats::RecordingRetrace();  // at 14.29 ms, in the same millisecond still
    EXPECT_FALSE(formats::RecordingTypesHere());
    formats::RecordingRetrace();  // at 28.57 ms
    EXPECT_TRUE(formats::RecordingTypesHere());

    // A game that keeps looking without the clock moving gets the key after a while.
    formats::RecordingKeyTest();
    int looks = 1;
    while (!formats::RecordingTypesHere() && looks < 1000) {
        formats::RecordingKeyTest();
        ++looks;
    }
    EXPECT_GT(looks, 1);
    EXPECT_LT(looks, 1000);
    formats::RecordingFinish();
}

}  // namespace
