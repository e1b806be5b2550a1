// The scan list behind Drive1: the start-up build for drive C, the rebuild for a range of drives
// on every change of the selection, drives A and B turned back to C, and the state of both
// windows while a rebuild runs.
#include <QPushButton>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/DriveSelector.h"
#include "kit/Pointers.h"
#include "tests/gui/startup_harness.h"
#include "tests/support/shown_pointer.h"

namespace vorlin {
namespace {

using testing::StartupHarness;
using Paths = std::vector<std::string>;

constexpr const char* kChooseDriveC = "Choose drive C or higher.";

class DriveRangeTest : public ::testing::Test {
  protected:
    // Drive C: a.exe in the root, b.dll in sub, c.exe in sub\deep, d.exe in z, and the
    // program's own executable, which only the start-up build leaves out.
    void makeDriveC() {
        h.drive.addFile("c:\\a.exe");
        h.drive.addFile("c:\\sub\\b.dll");
        h.drive.addFile("c:\\sub\\deep\\c.exe");
        h.drive.addFile("c:\\z\\d.exe");
        h.drive.addFile("c:\\vorlin\\Vorlin.exe");
    }

    // Starts up and clears the records of start-up, so a test sees only what follows.
    void startUp() {
        h.create();
        h.startup->Load();
        ASSERT_TRUE(h.mainWindow->isVisible());
    }

    StartupHarness h;
};

TEST_F(DriveRangeTest, DriveSelectorListsDrivesAndStartsOnCurrentDrive) {
    h.drive.addFolder("d:\\");
    h.drive.addFolder("f:\\");
    h.drive.current = 'd';
    h.create();

    ASSERT_EQ(h.form->Drive1->count(), 3);
    EXPECT_EQ(h.form->Drive1->drive(), "d:");
    // Listing the drives is not a change of selection: nothing was built.
    EXPECT_TRUE(h.scanList().empty());
    EXPECT_FALSE(h.splash->loaded());
}

TEST_F(DriveRangeTest, NoCurrentDriveStartsOnC) {
    h.drive.addFolder("d:\\");
    h.drive.current.reset();
    h.create();
    EXPECT_EQ(h.form->Drive1->drive(), "c:");
}

TEST_F(DriveRangeTest, StartFromDriveCWalksLowerCaseRootAndDropsOwnExecutable) {
    makeDriveC();
    startUp();

    EXPECT_EQ(h.scanList(),
              (Paths{"c:\\a.exe", "c:\\z\\d.exe", "c:\\sub\\deep\\c.exe", "c:\\sub\\b.dll",
                     "c:\\windows\\system.dat", "c:\\windows\\user.dat"}));
    // The splash window was never used for a rebuild and keeps its arrow with hourglass.
    EXPECT_EQ(testing::shownPointer(h.splash.get()), kPointerArrowHourglass);
}

TEST_F(DriveRangeTest, StartFromDriveDBuildsDriveCAlone) {
    makeDriveC();
    h.drive.addFile("d:\\other.exe");
    h.drive.current = 'd';
    startUp();

    EXPECT_EQ(h.scanList(),
              (Paths{"C:\\a.exe", "C:\\z\\d.exe", "C:\\sub\\deep\\c.exe", "C:\\sub\\b.dll",
                     "c:\\windows\\system.dat", "c:\\windows\\user.dat"}));
    EXPECT_EQ(h.form->Drive1->drive(), "c:");
    EXPECT_EQ(testing::shownPointer(h.splash.get()), kPointerDefault);
    EXPECT_EQ(testing::shownPointer(h.mainWindow.get()), kPointerDefault);
    EXPECT_TRUE(h.mainWindow->isEnabled());
    EXPECT_TRUE(h.messages.shown().empty());
}

TEST_F(DriveRangeTest, RangeSkipsMissingDriveAndKeepsDriveOrder) {
    makeDriveC();
    h.drive.addFile("e:\\e.exe");
    h.drive.addFile("e:\\lib\\e.dll");
    startUp();

    h.form->Drive1->setDrive('e');

    // D has no drive behind it: it adds nothing and is not counted as a folder that could not
    // be listed. After a change the program's own executable stays in the list.
    EXPECT_EQ(h.scanList(),
              (Paths{"C:\\a.exe", "C:\\vorlin\\Vorlin.exe", "C:\\z\\d.exe", "C:\\sub\\deep\\c.exe",
                     "C:\\sub\\b.dll", "E:\\e.exe", "E:\\lib\\e.dll", "c:\\windows\\system.dat",
                     "c:\\windows\\user.dat"}));
    EXPECT_EQ(h.builder->unlistedFolders().count, 0u);
    EXPECT_TRUE(h.builder->unlistedFolders().first.empty());
}

TEST_F(DriveRangeTest, RangeUpToZWithOnlyCAndZCountsNoMissingDrive) {
    makeDriveC();
    h.drive.addFile("z:\\z.exe");
    startUp();

    h.form->Drive1->setDrive('z');

    EXPECT_EQ(h.scanList().size(), 8u);
    EXPECT_EQ(h.scanList()[5], "Z:\\z.exe");
    EXPECT_EQ(h.builder->unlistedFolders().count, 0u);
}

TEST_F(DriveRangeTest, FolderThatCannotBeListedIsCountedAndWalkGoesOn) {
    makeDriveC();
    h.drive.failListing("c:\\sub\\", std::make_error_code(std::errc::permission_denied));
    startUp();

    EXPECT_EQ(h.scanList(), (Paths{"c:\\a.exe", "c:\\z\\d.exe", "c:\\windows\\system.dat",
                                   "c:\\windows\\user.dat"}));
    EXPECT_EQ(h.builder->unlistedFolders().count, 1u);
    EXPECT_EQ(h.builder->unlistedFolders().first, Paths{"c:\\sub\\"});
}

TEST_F(DriveRangeTest, RebuildDisablesMainWindowBehindSplashUntilItEnds) {
    makeDriveC();
    h.drive.addFile("d:\\d.exe");
    startUp();
    struct Seen {
        bool splashVisible, mainEnabled, searchEnabled, driveEnabled;
        int mainPointer, splashPointer;
    };
    std::vector<Seen> seen;
    h.events.setHook([&] {
        seen.push_back({h.splash->isVisible(), h.mainWindow->isEnabled(),
                        h.form->Command1->isEnabled(), h.form->Drive1->isEnabled(),
                        testing::shownPointer(h.mainWindow.get()),
                        testing::shownPointer(h.splash.get())});
    });
    const int waitingPassesBefore = h.waitingEvents.calls();

    h.form->Drive1->setDrive('d');

    ASSERT_FALSE(seen.empty());
    for (const Seen& s : seen) {
        EXPECT_TRUE(s.splashVisible);
        EXPECT_FALSE(s.mainEnabled);
        EXPECT_FALSE(s.searchEnabled);
        EXPECT_FALSE(s.driveEnabled);
        EXPECT_EQ(s.mainPointer, kPointerHourglass);
        EXPECT_EQ(s.splashPointer, kPointerHourglass);
    }
    // The deadline passed long ago: one pass of event processing, no more.
    EXPECT_EQ(h.waitingEvents.calls() - waitingPassesBefore, 1);
    EXPECT_FALSE(h.splash->isVisible());
    EXPECT_TRUE(h.mainWindow->isEnabled());
    EXPECT_TRUE(h.form->Command1->isEnabled());
    EXPECT_TRUE(h.form->Drive1->isEnabled());
    EXPECT_EQ(testing::shownPointer(h.mainWindow.get()), kPointerDefault);
    EXPECT_EQ(testing::shownPointer(h.splash.get()), kPointerDefault);
    // The splash window is created once: its sponsor banner was read at start-up only.
    EXPECT_EQ(h.bannerNames(), (Paths{"sbanner", "banner0"}));
}

class FloppyDriveTest : public DriveRangeTest, public ::testing::WithParamInterface<char> {};

TEST_P(FloppyDriveTest, TurnsBackToDriveCRebuildsThenAsks) {
    makeDriveC();
    h.drive.addFile("a:\\floppy.exe");
    h.drive.addFile("b:\\floppy.exe");
    h.drive.addFile("d:\\d.exe");
    startUp();
    h.form->Drive1->setDrive('d');
    Paths listWhenAsked;
    bool mainEnabledWhenAsked = false;
    h.messages.setOnShow([&](const auto&) {
        listWhenAsked = h.scanList();
        mainEnabledWhenAsked = h.mainWindow->isEnabled();
    });

    h.form->Drive1->setDrive(GetParam());

    ASSERT_EQ(h.messages.shown().size(), 1u);
    EXPECT_EQ(h.messages.shown()[0].text, kChooseDriveC);
    EXPECT_EQ(h.messages.shown()[0].title, "vorlin");
    EXPECT_EQ(h.messages.shown()[0].icon, MessageIcon::None);
    EXPECT_EQ(h.messages.shown()[0].buttons, MessageButtons::Ok);
    // The rebuild for drive C had ended when the box came up.
    const Paths driveC = {
        "C:\\a.exe",      "C:\\vorlin\\Vorlin.exe",  "C:\\z\\d.exe",         "C:\\sub\\deep\\c.exe",
        "C:\\sub\\b.dll", "c:\\windows\\system.dat", "c:\\windows\\user.dat"};
    EXPECT_EQ(listWhenAsked, driveC);
    EXPECT_TRUE(mainEnabledWhenAsked);
    EXPECT_EQ(h.scanList(), driveC);
    EXPECT_EQ(h.form->Drive1->drive(), "c:");
}

INSTANTIATE_TEST_SUITE_P(DrivesAAndB, FloppyDriveTest, ::testing::Values('a', 'b'),
                         [](const auto& info) { return std::string(1, info.param); });

}  // namespace
}  // namespace vorlin
