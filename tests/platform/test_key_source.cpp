// The headless backend's hooks for the soak driver: keys from a procedure, and an observer of each event.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/headless/headless.h"
#include "platform/key_queue.h"
#include "support/machine.h"

using namespace testing_support;

namespace {

// Hands out a fixed list of steps, counting how often it was asked.
std::vector<formats::ScriptStep> sourceSteps;
std::size_t asked = 0;

bool ListSource(formats::ScriptStep& step) {
    if (asked >= sourceSteps.size()) return false;
    step = sourceSteps[asked++];
    return true;
}

formats::ScriptStep Step(std::initializer_list<pc::BiosKey> keys, bool timed = false, std::uint64_t waitMs = 0) {
    formats::ScriptStep s;
    s.keys = keys;
    s.timed = timed;
    s.waitMs = waitMs;
    return s;
}

std::string events;

void Record(headless::Event event, pc::BiosKey key) {
    switch (event) {
        case headless::Event::Retrace:
            events += "R";
            break;
        case headless::Event::Typed:
            events += "T" + std::to_string(pc::KeyQueueSize());
            break;
        case headless::Event::KeyRead:
            events += "K" + std::to_string(key.character);
            break;
    }
}

TEST(KeySource, StepsAreTypedAsAScriptsAreAndAskedForOneAtATime) {
    FreshGraphicsMachine();
    asked = 0;
    sourceSteps = {Step({kEnter}), Step({Char('a'), Char('b')}, true, 1000)};
    headless::SetKeySource(ListSource);
    EXPECT_EQ(ReadKeyCode(), 13);   // a blocking read types the next untimed step
    EXPECT_EQ(asked, 1u);           // the step after it is asked for only when the backend next looks
    EXPECT_EQ(PollUntilKey(), 71);  // a timed step comes at the first retrace at or after its time
    EXPECT_EQ(ReadKeyCode(), 'a');
    EXPECT_EQ(ReadKeyCode(), 'b');
    EXPECT_THROW(ReadKeyCode(), headless::ScriptEnded);  // the source said no more
    EXPECT_EQ(asked, 2u);
}

TEST(Observer, SeesEveryTypingReadAndRetraceInOrder) {
    FreshGraphicsMachine();
    asked = 0;
    std::vector<pc::BiosKey> flood(20, Char('x'));
    formats::ScriptStep many;
    many.keys = flood;
    sourceSteps = {Step({Char('k')}), many};
    headless::SetKeySource(ListSource);
    events.clear();
    headless::SetObserver(Record);
    EXPECT_EQ(PollUntilKey(), 1);
    EXPECT_EQ(ReadKeyCode(), 'k');
    EXPECT_EQ(PollUntilKey(), 1);
    int read = 0;
    while (KeyWaiting()) {
        (void)ReadKeyCode();
        ++read;
    }
    EXPECT_EQ(read, 16);  // the buffer kept 16 of the 20
    headless::SetObserver(nullptr);
    std::string expected = "RT1K107RT16";             // retrace, 'k' typed and read, retrace, 16 of 20 'x' typed...
    for (int i = 0; i < 16; ++i) expected += "K120";  // ...and read
    EXPECT_EQ(events, expected);
}

}  // namespace
