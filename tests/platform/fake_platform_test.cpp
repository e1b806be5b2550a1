// The fakes' defaults that tests of the windows rely on.
#include <gtest/gtest.h>

#include "tests/support/fake_platform.h"

namespace vorlin::testing {
namespace {

// A queued answer serves only the next show. With the queue empty, show answers Yes to a YesNo box
// and Ok to an Ok box. Every box shown is recorded in order, with its text and icon.
TEST(ScriptedMessageBoxesTest, AnswersFromTheQueueThenByDefault) {
    ScriptedMessageBoxes boxes;
    boxes.queueAnswer(MessageAnswer::No);
    EXPECT_EQ(boxes.show("Erase?", MessageButtons::YesNo, MessageIcon::Question, "vorlin"),
              MessageAnswer::No);
    EXPECT_EQ(boxes.show("Erase?", MessageButtons::YesNo, MessageIcon::Question, "vorlin"),
              MessageAnswer::Yes);
    EXPECT_EQ(boxes.show("Done", MessageButtons::Ok, MessageIcon::None, "vorlin"),
              MessageAnswer::Ok);
    ASSERT_EQ(boxes.shown().size(), 3u);
    EXPECT_EQ(boxes.shown()[2].text, "Done");
    EXPECT_EQ(boxes.shown()[0].icon, MessageIcon::Question);
}

// The hook gets each box once it is recorded and before show returns, so the outer box is already
// at index 0 when the inner one is added. The depth counter lets the outer box start only one
// nested box.
TEST(ScriptedMessageBoxesTest, HookRunsWhileTheBoxIsUpAndMayShowAnother) {
    ScriptedMessageBoxes boxes;
    int depth = 0;
    boxes.setOnShow([&](const ShownMessage& shown) {
        if (shown.text == "outer" && depth++ == 0) {
            boxes.show("inner", MessageButtons::Ok, MessageIcon::None, "vorlin");
        }
    });
    boxes.show("outer", MessageButtons::Ok, MessageIcon::None, "vorlin");
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(boxes.shown()[1].text, "inner");
}

// Auto-advance moves the clock after a reading is returned: first start, then start+5s, which
// leaves the clock at start+10s. Advancing 1s makes the next reading start+11s. The count of 4
// includes the reading taken before auto-advance was set.
TEST(FakeClockTest, AutoAdvanceMovesTheClockAfterEachReading) {
    FakeClock clock;
    const auto start = clock.monotonicNow();
    clock.setAutoAdvance(std::chrono::seconds(5));
    EXPECT_EQ(clock.monotonicNow(), start);
    EXPECT_EQ(clock.monotonicNow(), start + std::chrono::seconds(5));
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(clock.monotonicNow(), start + std::chrono::seconds(11));
    EXPECT_EQ(clock.monotonicReadings(), 4);
}

// 1:02:03 local time is 3600 + 120 + 3 = 3723 seconds. An explicit value then overrides the one
// derived from local time.
TEST(FakeClockTest, SecondsSinceMidnightFollowLocalTimeUnlessSet) {
    FakeClock clock;
    clock.setLocalNow({2002, 1, 2, 1, 2, 3});
    EXPECT_DOUBLE_EQ(clock.secondsSinceMidnight(), 3723.0);
    clock.setSecondsSinceMidnight(0.25);
    EXPECT_DOUBLE_EQ(clock.secondsSinceMidnight(), 0.25);
}

}  // namespace
}  // namespace vorlin::testing
