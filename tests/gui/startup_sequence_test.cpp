// The start-up sequence: single instance, the splash window held until SplashDeadline on the
// monotonic clock, the signature database load and its one failure message, and the main window
// shown at the end.
#include <QLabel>
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/PictureBox.h"
#include "tests/gui/startup_harness.h"
#include "tests/support/memory_database_cache.h"

namespace vorlin {
namespace {

using namespace std::chrono_literals;
using testing::StartupHarness;

class StartupSequenceTest : public ::testing::Test {
  protected:
    // Each pass of the deadline wait moves the clock on by `step` and notes what was on screen.
    void stepClockPerWaitingPass(std::chrono::steady_clock::duration step) {
        h.waitingEvents.setHook([this, step] {
            mainShownWhileWaiting |= h.mainWindow->isVisible();
            splashHiddenWhileWaiting |= !h.splash->isVisible();
            h.clock.advance(step);
        });
    }

    StartupHarness h;
    bool mainShownWhileWaiting = false;
    bool splashHiddenWhileWaiting = false;
};

TEST_F(StartupSequenceTest, FastStartHoldsSplashUntilDeadlineThenShowsMainWindow) {
    h.drive.addFile("c:\\a.exe");
    h.create();
    stepClockPerWaitingPass(1s);

    h.startup->Load();

    // The deadline is 15 s after start-up; the build took no time, so the wait took 15 passes.
    EXPECT_EQ(h.waitingEvents.calls(), 15);
    EXPECT_FALSE(mainShownWhileWaiting);
    EXPECT_FALSE(splashHiddenWhileWaiting);
    EXPECT_TRUE(h.mainWindow->isVisible());
    EXPECT_FALSE(h.splash->isVisible());
    EXPECT_EQ(h.frame.FrameCounter, 0);
    EXPECT_TRUE(h.process.endNowCalls().empty());
    EXPECT_TRUE(h.messages.shown().empty());
}

TEST_F(StartupSequenceTest, SponsorBannersLoadInSplashThenMainWindow) {
    h.create();
    h.startup->Load();

    ASSERT_EQ(h.bannerLoads.size(), 2u);
    EXPECT_EQ(h.bannerLoads[0].baseName, "sbanner");
    EXPECT_EQ(h.bannerLoads[0].box, h.splash->Picture3);
    EXPECT_EQ(h.bannerLoads[1].baseName, "banner0");
    EXPECT_EQ(h.bannerLoads[1].box, h.form->Picture5);
}

TEST_F(StartupSequenceTest, DeadlineIsReachedAcrossMidnight) {
    // Start at 23:59:50; the build takes 10 s and ends at 00:00:00 of the next day.
    h.clock.setLocalNow({2001, 12, 31, 23, 59, 50});
    h.clock.advance(86'000s);
    h.drive.addFile("c:\\a.exe");
    h.create();
    bool buildTimed = false;
    h.events.setHook([&] {
        if (!buildTimed) {
            buildTimed = true;
            h.clock.advance(10s);
            h.clock.setLocalNow({2002, 1, 1, 0, 0, 0});
        }
    });
    stepClockPerWaitingPass(1s);

    h.startup->Load();

    // Hidden 15 s after the start, at 00:00:05, not held until 23:59:50 of the next day.
    EXPECT_EQ(h.waitingEvents.calls(), 5);
    EXPECT_TRUE(h.mainWindow->isVisible());
}

TEST_F(StartupSequenceTest, BuildLongerThanHoldEndsWaitAfterOnePass) {
    h.drive.addFile("c:\\a.exe");
    h.drive.addFile("c:\\sub\\b.dll");
    h.create();
    h.events.setHook([&] { h.clock.advance(20s); });
    stepClockPerWaitingPass(1s);

    h.startup->Load();

    // Events are still processed once, though the deadline has long passed.
    EXPECT_EQ(h.waitingEvents.calls(), 1);
    EXPECT_TRUE(h.mainWindow->isVisible());
    EXPECT_FALSE(h.splash->isVisible());
}

TEST_F(StartupSequenceTest, SecondCopyEndsSilently) {
    h.process.setSingleInstance(false);
    h.create();

    h.startup->Load();

    EXPECT_EQ(h.process.endNowCalls().size(), 1u);
    EXPECT_TRUE(h.messages.shown().empty());
    EXPECT_FALSE(h.splash->loaded());
    EXPECT_FALSE(h.splash->isVisible());
    EXPECT_FALSE(h.mainWindow->isVisible());
    EXPECT_TRUE(h.bannerLoads.empty());
    EXPECT_EQ(h.clock.monotonicReadings(), 0);
}

TEST_F(StartupSequenceTest, LoadedDatabaseFillsSignatureListAndAboutLabels) {
    h.create();
    h.startup->Load();

    const std::vector<std::string> expected = {"SpyOne", "SpyTwo"};
    EXPECT_EQ(h.mainWindow->lists().List4, expected);
    ASSERT_NE(h.mainWindow->lists().matcher, nullptr);
    EXPECT_EQ(h.mainWindow->lists().matcher->signatures(), expected);
    EXPECT_EQ(h.label6.text(), "Database Release Date: 2002-01-15");
    EXPECT_EQ(h.label4.text(), "Spy Programs Supported: 1+");
}

// The start-up compiles through the platform's cache: the second start takes both databases
// from it.
TEST_F(StartupSequenceTest, CompiledDatabasesAreKeptForTheNextStart) {
    testing::MemoryDatabaseCache cache;
    h.platform.databaseCache = &cache;
    h.create();
    h.startup->Load();
    ASSERT_NE(h.mainWindow->lists().matcher, nullptr);
    EXPECT_EQ(h.mainWindow->lists().matcher->databasesFromCache(), 0);
    EXPECT_EQ(cache.entries.size(), 3u);  // plain; the other modes' narrow and wide texts

    StartupHarness second;
    second.platform.databaseCache = &cache;
    second.create();
    second.startup->Load();
    ASSERT_NE(second.mainWindow->lists().matcher, nullptr);
    // Every database the first start compiled and kept.
    EXPECT_EQ(second.mainWindow->lists().matcher->databasesFromCache(),
              static_cast<int>(cache.entries.size()));
}

struct BrokenDatabase {
    const char* name;
    std::optional<std::string> bytes;  // nullopt: no file at all
};

class DatabaseFailureTest : public StartupSequenceTest,
                            public ::testing::WithParamInterface<BrokenDatabase> {};

TEST_P(DatabaseFailureTest, ShowsSetupMessageAndEndsWithoutMainWindow) {
    vorlin::testing::DriveSet& files = h.drive;
    if (GetParam().bytes) {
        files.addFile(vorlin::testing::kDatabasePath, *GetParam().bytes);
    } else {
        files.remove(vorlin::testing::kDatabasePath);
    }
    h.drive.addFile("c:\\a.exe");
    h.create();
    bool splashUnderMessage = false;
    h.messages.setOnShow([&](const auto&) { splashUnderMessage = h.splash->isVisible(); });

    h.startup->Load();

    ASSERT_EQ(h.messages.shown().size(), 1u);
    const auto& box = h.messages.shown()[0];
    EXPECT_EQ(box.text, "Vorlin is not set up properly to run.");
    EXPECT_EQ(box.title, "vorlin");
    EXPECT_EQ(box.buttons, MessageButtons::Ok);
    EXPECT_EQ(box.icon, MessageIcon::None);
    EXPECT_TRUE(splashUnderMessage);
    EXPECT_EQ(h.process.endNowCalls().size(), 1u);
    // No later step ran.
    EXPECT_FALSE(h.mainWindow->isVisible());
    EXPECT_TRUE(h.scanList().empty());
    EXPECT_EQ(h.bannerNames(), std::vector<std::string>{"sbanner"});
    EXPECT_EQ(h.label6.text(), vorlin::testing::kReleaseDateLabel);
}

INSTANTIATE_TEST_SUITE_P(Databases, DatabaseFailureTest,
                         ::testing::Values(BrokenDatabase{"Missing", std::nullopt},
                                           BrokenDatabase{"Empty", ""},
                                           BrokenDatabase{"DateLineOnly", "2002-01-15\r\n"},
                                           BrokenDatabase{"DateWithoutLineEnd", "2002-01-15"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorlin
