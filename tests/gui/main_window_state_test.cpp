// The enabled states and displays of the main window in each state of the program: at creation,
// during a search (seen from inside the search, where its events are processed), after a normal
// end and after a cancelled end.
#include <gtest/gtest.h>
#include <QMenu>
#include <QTest>

#include <map>
#include <string>

#include "tests/gui/main_window_harness.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/shown_pointer.h"

namespace vorlin::testing {
namespace {

using Snapshot = std::map<std::string, std::string>;

// Gives every snapshot value as text, so the table can hold on/off states, counts and texts side
// by side.
std::string onOff(bool on) {
    return on ? "on" : "off";
}

// Reads each control named in kStateTable into a map keyed by that name; the eight menu items not
// in the table fold into one entry that is "on" only when all of them are enabled.
Snapshot snapshot(MainWindow& w) {
    const Form1Controls f(w);
    const bool otherItems = f.scanfile->isEnabled() && f.save->isEnabled() &&
                            f.visit->isEnabled() && f.Exit->isEnabled() && f.Manual->isEnabled() &&
                            f.About->isEnabled() && f.File->isEnabled() && f.Help->isEnabled();
    return {
        {"Command1", onOff(f.Command1->isEnabled())},
        {"Command3", onOff(f.Command3->isEnabled())},
        {"Command4", onOff(f.Command4->isEnabled())},
        {"Check1", onOff(f.Check1->isEnabled())},
        {"Drive1", onOff(f.Drive1->isEnabled())},
        {"list3", onOff(f.list3->isEnabled())},
        {"list3 entries", std::to_string(f.list3->count())},
        {"List2", onOff(f.List2->isEnabled())},
        {"List2 entries", std::to_string(f.List2->count())},
        {"Search", onOff(f.Search->isEnabled())},
        {"other menu items", onOff(otherItems)},
        {"Text1", f.Text1->text().toStdString()},
        {"label2", f.label2->text().toStdString()},
        {"Timer1", onOff(f.Timer1->isActive())},
        {"pointer", std::to_string(shownPointer(&w))},
    };
}

// One row per control: its expected text in each of the four states, looked up by name in the
// matching snapshot.
struct StateRow {
    const char* control;
    const char* atCreation;
    const char* searching;
    const char* afterNormalEnd;
    const char* afterCancelledEnd;
};

// The search reads two files; the first holds a signature. "Searching" is seen at the last
// event point of the run, the top of the second file's read window.
const StateRow kStateTable[] = {
    {"Command1", "on", "off", "on", "on"},
    {"Command3", "off", "on", "off", "off"},
    {"Command4", "off", "off", "off", "off"},
    {"Check1", "on", "off", "on", "on"},
    {"Drive1", "on", "off", "on", "on"},
    {"list3", "on", "off", "on", "on"},
    {"list3 entries", "0", "1", "1", "1"},
    {"List2", "on", "off", "on", "on"},
    {"List2 entries", "0", "1", "1", "1"},
    {"Search", "on", "off", "on", "on"},
    {"other menu items", "on", "on", "on", "on"},
    {"Text1", "Nothing yet, Click Search to begin investigating!", "c:\\spy.exe", "c:\\clean.exe",
     "Search cancelled."},
    {"label2", "", " 0 of 1", " 1 of 1", "Idle"},
    {"Timer1", "off", "on", "off", "off"},
    {"pointer", "0", "13", "0", "0"},
};

// spy.exe holds the signature and clean.exe does not, so a full search finds one program and one
// file.
class MainWindowStateTest : public ::testing::Test {
  protected:
    MainWindowStateTest() : h(drive) {
        drive.addFile("c:\\spy.exe", "MZ..SpyOne..");
        drive.addFile("c:\\clean.exe", "MZ........");
        h.setSignatures({"SpyOne"});
        h.setScanList({"c:\\spy.exe", "c:\\clean.exe"});
    }

    // Runs a search; with `stopBeforeSecondFile`, the Stop button is clicked at the event point
    // before the second file is opened.
    void runSearch(bool stopBeforeSecondFile) {
        // The snapshot is overwritten at every event point, so duringSearch keeps the last one;
        // Stop is clicked only while Text1 still shows the first file, that is, before the second
        // file opens.
        h.events.setHook([this, stopBeforeSecondFile] {
            duringSearch = snapshot(h.window);
            if (stopBeforeSecondFile && h.form.Text1->text() == "c:\\spy.exe") {
                h.form.Command3->click();
            }
        });
        h.form.Command1->click();
    }

    MemoryFileSystem drive;
    MainWindowHarness h;
    Snapshot duringSearch;
};

// All four snapshots come from the same window, so the cancelled run starts from the state left by
// the normal end.
TEST_F(MainWindowStateTest, EveryControlFollowsTheStateTable) {
    const Snapshot atCreation = snapshot(h.window);
    runSearch(false);
    const Snapshot searching = duringSearch;
    const Snapshot afterNormalEnd = snapshot(h.window);
    runSearch(true);
    const Snapshot afterCancelledEnd = snapshot(h.window);

    // at() throws if a row names a control that snapshot does not read, so the table and snapshot
    // must keep the same names.
    for (const StateRow& row : kStateTable) {
        SCOPED_TRACE(row.control);
        EXPECT_EQ(atCreation.at(row.control), row.atCreation) << "at creation";
        EXPECT_EQ(searching.at(row.control), row.searching) << "searching";
        EXPECT_EQ(afterNormalEnd.at(row.control), row.afterNormalEnd) << "after a normal end";
        EXPECT_EQ(afterCancelledEnd.at(row.control), row.afterCancelledEnd)
            << "after a cancelled end";
    }
}

TEST_F(MainWindowStateTest, SearchSwitchesOnTimer1FromFrameZeroAndOffAgain) {
    // The counter starts at 3, so a 0 at the first event point shows that the search resets the
    // frame before its events run.
    h.frame.FrameCounter = 3;
    int frameAtFirstEvent = -1;
    h.events.setHook([&] {
        if (frameAtFirstEvent < 0) {
            frameAtFirstEvent = h.frame.FrameCounter;
        }
    });
    h.form.Command1->click();
    EXPECT_EQ(frameAtFirstEvent, 0);
    EXPECT_FALSE(h.form.Timer1->isActive());
}

TEST_F(MainWindowStateTest, SearchSwitchesCommand4OffForGood) {
    // Command4 is switched on beforehand through a selection; after the search it stays off
    // although List2 holds an entry.
    h.setAssociatedFiles({"c:\\old.exe"});
    h.selectFile(0);
    ASSERT_TRUE(h.form.Command4->isEnabled());
    runSearch(false);
    EXPECT_EQ(duringSearch.at("Command4"), "off");
    EXPECT_FALSE(h.form.Command4->isEnabled());
}

TEST_F(MainWindowStateTest, CheckBoxStateSurvivesBothEnds) {
    h.form.Check1->setChecked(true);
    runSearch(false);
    EXPECT_TRUE(h.form.Check1->isChecked());
    runSearch(true);
    EXPECT_TRUE(h.form.Check1->isChecked());
    EXPECT_TRUE(h.form.Check1->isEnabled());
}

// The Search menu item starts the same search as Command1: both are off while it runs, Search is
// on again afterwards, and the only box is the verdict.
TEST_F(MainWindowStateTest, SearchSystemItemIsOffDuringTheSearchItStarts) {
    h.events.setHook([this] { duringSearch = snapshot(h.window); });
    h.form.Search->trigger();
    EXPECT_EQ(duringSearch.at("Search"), "off");
    EXPECT_EQ(duringSearch.at("Command1"), "off");
    EXPECT_TRUE(h.form.Search->isEnabled());
    ASSERT_EQ(h.messages.shown().size(), 1u);
    EXPECT_EQ(h.lastMessage(), "Your system contains Spyware.");
}

TEST_F(MainWindowStateTest, ControlsSwitchedOffShowGreyedText) {
    for (QWidget* control : std::initializer_list<QWidget*>{h.form.Check1, h.form.Drive1,
                                                            h.form.list3, h.form.List2}) {
        SCOPED_TRACE(control->objectName().toStdString());
        // The disabled colour must differ from the active one for both text roles, otherwise a
        // switched-off control would look enabled.
        const QPalette& palette = control->palette();
        EXPECT_NE(palette.color(QPalette::Disabled, QPalette::WindowText),
                  palette.color(QPalette::Active, QPalette::WindowText));
        EXPECT_NE(palette.color(QPalette::Disabled, QPalette::Text),
                  palette.color(QPalette::Active, QPalette::Text));
    }
}

TEST_F(MainWindowStateTest, StopHandsItsFocusToSearch) {
    h.window.show();
    // The window must be active before focus can be seen to move.
    h.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&h.window));
    // The hook gives Stop the focus and clicks it at the first event point, so the search ends
    // cancelled and focus must pass to Command1 with no text left selected in Text1.
    h.events.setHook([this] {
        h.form.Command3->setFocus();
        h.form.Command3->click();
    });
    h.form.Command1->click();
    ASSERT_EQ(h.form.Text1->text(), "Search cancelled.");
    EXPECT_TRUE(h.form.Command1->hasFocus());
    EXPECT_FALSE(h.form.Text1->hasSelectedText());
}

}  // namespace
}  // namespace vorlin::testing
