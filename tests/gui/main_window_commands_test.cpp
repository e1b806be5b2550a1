// The main window's own handlers: the minimise guard, the close request and Exit, the clicks on
// the two results lists and Scan Single File.
#include <gtest/gtest.h>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QTest>

#include "tests/gui/main_window_harness.h"
#include "tests/support/memory_file_system.h"

namespace vorlin::testing {
namespace {

// The hint expected when an entry of list3 is chosen, compared as a whole; "\r" breaks its lines,
// as in the program's other messages.
constexpr const char* kProgramFoundHint =
    "This is one of the Snoopware programs found\ron your system.  Click the files below to "
    "remove them.";

// Each test starts with two files on the in-memory drive, only a.exe holding the signature, both
// in the scan list, so a search finds one program and one file.
class MainWindowCommandsTest : public ::testing::Test {
  protected:
    MainWindowCommandsTest() : h(drive) {
        drive.addFile("c:\\a.exe", "SpyOne");
        drive.addFile("c:\\b.exe", "clean");
        h.setSignatures({"SpyOne"});
        h.setScanList({"c:\\a.exe", "c:\\b.exe"});
        // The window is shown so that minimising acts on a real window and mouse clicks land on
        // laid-out list items.
        h.window.show();
    }

    MemoryFileSystem drive;
    MainWindowHarness h;
};

// With no search running, the guard stays out of the way: the window stays minimised and no box
// appears.
TEST_F(MainWindowCommandsTest, MinimisingWhileIdleIsLeftAlone) {
    h.window.showMinimized();
    EXPECT_TRUE(h.window.isMinimized());
    EXPECT_TRUE(h.messages.shown().empty());
}

TEST_F(MainWindowCommandsTest, MinimisingDuringASearchIsUndoneWithANotice) {
    bool minimisedOnce = false;
    bool restoredBeforeNotice = false;
    // Records, when the notice box opens, whether the window was already restored; the restore
    // must come first.
    h.messages.setOnShow(
        [&](const ShownMessage&) { restoredBeforeNotice = !h.window.isMinimized(); });
    // The hook runs at every event point of the search; the flag limits the minimise to the first
    // one, so exactly one notice is expected.
    h.events.setHook([&] {
        if (!minimisedOnce) {
            minimisedOnce = true;
            h.window.showMinimized();
        }
    });
    h.form.Command1->click();

    EXPECT_FALSE(h.window.isMinimized());
    EXPECT_TRUE(restoredBeforeNotice);
    // Two boxes: the notice at index 0, then the verdict once the search has run to its end.
    ASSERT_EQ(h.messages.shown().size(), 2u);
    const ShownMessage& notice = h.messages.shown()[0];
    EXPECT_EQ(notice.text, "You can't minimize Vorlin while searching.");
    EXPECT_EQ(notice.icon, MessageIcon::Information);
    EXPECT_EQ(notice.buttons, MessageButtons::Ok);
    EXPECT_EQ(notice.title, "Notice");
    // The search went on after OK: both files searched, then the verdict.
    EXPECT_EQ(h.form.label2->text(), " 1 of 1");
    EXPECT_EQ(h.messages.shown()[1].text, "Your system contains Spyware.");
}

// The guard reads Command1's enabled state: switching the button off without any search is enough
// to bring the notice.
TEST_F(MainWindowCommandsTest, MinimiseGuardFollowsTheSearchButtonNotTheSearch) {
    // A scan-list rebuild switches the Search button off too.
    h.form.Command1->setEnabled(false);
    h.window.showMinimized();
    EXPECT_FALSE(h.window.isMinimized());
    ASSERT_EQ(h.messages.shown().size(), 1u);
    EXPECT_EQ(h.messages.shown()[0].title, "Notice");
}

TEST_F(MainWindowCommandsTest, CloseRequestEndsTheProgramAndNeverDeletesTheWindow) {
    EXPECT_FALSE(h.window.testAttribute(Qt::WA_DeleteOnClose));
    // close() returns false because the close is refused; the program ends through endNow(0)
    // instead of deleting the window.
    EXPECT_FALSE(h.window.close());
    EXPECT_EQ(h.process.endNowCalls(), std::vector<int>{0});
    EXPECT_TRUE(h.messages.shown().empty());
}

TEST_F(MainWindowCommandsTest, ExitRaisesTheCloseRequest) {
    h.form.Exit->trigger();
    EXPECT_EQ(h.process.endNowCalls(), std::vector<int>{0});
    EXPECT_TRUE(h.messages.shown().empty());
}

TEST_F(MainWindowCommandsTest, CloseRequestFromTheWindowSystemEndsTheProgramMidSearch) {
    // The close is sent only while endNow has not yet been called, because the fake endNow returns
    // and the hook would otherwise send it at every later event point.
    h.events.setHook([&] {
        if (h.process.endNowCalls().empty()) {
            QCloseEvent close;
            QCoreApplication::sendEvent(&h.window, &close);
        }
    });
    h.form.Command1->click();
    // The real endNow never returns; here it did, so only the call itself can be seen.
    EXPECT_EQ(h.process.endNowCalls(), std::vector<int>{0});
}

// The selection in List2 is made first, so the checks can show that choosing a program moves
// neither that selection nor Command4.
TEST_F(MainWindowCommandsTest, ClickOnAProgramShowsTheHintAndChangesNothing) {
    h.form.Command1->click();
    h.selectFile(0);
    const int messagesBefore = static_cast<int>(h.messages.shown().size());
    h.form.list3->setCurrentRow(0);
    ASSERT_EQ(static_cast<int>(h.messages.shown().size()), messagesBefore + 1);
    const ShownMessage& hint = h.messages.shown().back();
    EXPECT_EQ(hint.text, kProgramFoundHint);
    EXPECT_EQ(hint.icon, MessageIcon::Information);
    EXPECT_EQ(hint.title, "vorlin");
    EXPECT_EQ(h.form.List2->currentRow(), 0);
    EXPECT_TRUE(h.form.Command4->isEnabled());
}

// A second click on the entry already selected adds one more hint, so the hint follows clicks and
// not only changes of selection.
TEST_F(MainWindowCommandsTest, MouseClickOnAProgramShowsTheHintOnce) {
    h.form.Command1->click();
    const std::size_t before = h.messages.shown().size();
    QListWidget* list = h.form.list3;
    const QPoint entry = list->visualItemRect(list->item(0)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, entry);
    EXPECT_EQ(h.messages.shown().size(), before + 1);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, entry);
    EXPECT_EQ(h.messages.shown().size(), before + 2) << "a click on the selected entry counts";
}

TEST_F(MainWindowCommandsTest, ClickOnAFileEnablesExplain) {
    h.form.Command1->click();
    // After a search Command4 is off until a file is clicked.
    ASSERT_FALSE(h.form.Command4->isEnabled());
    QListWidget* list = h.form.List2;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(0)).center());
    EXPECT_TRUE(h.form.Command4->isEnabled());
}

TEST_F(MainWindowCommandsTest, KeyboardSelectionInFilesCountsAsAClick) {
    // setAssociatedFiles leaves Command4 off, so only the Down key's selection can switch it on.
    h.setAssociatedFiles({"c:\\a.exe", "c:\\b.exe"});
    h.form.List2->setFocus();
    QTest::keyClick(h.form.List2, Qt::Key_Down);
    EXPECT_FALSE(h.form.List2->selectedItems().isEmpty());
    EXPECT_TRUE(h.form.Command4->isEnabled());
}

TEST_F(MainWindowCommandsTest, ClickOnEmptyFilesLeavesExplainOff) {
    // Only the clean file is searched, so List2 stays empty; the click at (5, 5) meets no entry,
    // and even calling List2Click directly leaves Command4 off.
    h.setScanList({"c:\\b.exe"});
    h.form.Command1->click();
    ASSERT_EQ(h.form.List2->count(), 0);
    QTest::mouseClick(h.form.List2->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    h.commands.List2Click();
    EXPECT_FALSE(h.form.Command4->isEnabled());
}

TEST_F(MainWindowCommandsTest, ScanSingleFileLaunchesTheProbeInANormalWindow) {
    h.form.scanfile->trigger();
    ASSERT_EQ(h.process.launches().size(), 1u);
    const Launch& launch = h.process.launches()[0];
    // The probe path is the program folder joined with "\\fileprobe.exe" as it stands, with no
    // arguments.
    EXPECT_EQ(launch.program, "/opt/vorlin\\fileprobe.exe");
    EXPECT_TRUE(launch.arguments.empty());
    EXPECT_EQ(launch.style, WindowStyle::NormalFocus);
}

TEST(ScanSingleFileTest, ProgramFolderWithBlanksStaysOnePath) {
    MemoryFileSystem drive;
    MainWindowHarness h(drive, "/home/a user/Vorlin Program");
    h.form.scanfile->trigger();
    ASSERT_EQ(h.process.launches().size(), 1u);
    // The blanks stay inside the one program string instead of splitting it into arguments.
    EXPECT_EQ(h.process.launches()[0].program, "/home/a user/Vorlin Program\\fileprobe.exe");
    EXPECT_TRUE(h.process.launches()[0].arguments.empty());
}

TEST(ScanSingleFileTest, MissingProbeIsPassedOverSilently) {
    MemoryFileSystem drive;
    MainWindowHarness h(drive);
    // The launch fails, yet nothing is shown and the program does not end; the single launch
    // attempt is still recorded.
    h.process.setLaunchResult(false);
    h.form.scanfile->trigger();
    EXPECT_EQ(h.process.launches().size(), 1u);
    EXPECT_TRUE(h.messages.shown().empty());
    EXPECT_TRUE(h.process.endNowCalls().empty());
}

}  // namespace
}  // namespace vorlin::testing
