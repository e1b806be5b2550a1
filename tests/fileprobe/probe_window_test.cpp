/*
 * Drives the single-file probe window through its public entry points and checks the widgets it
 * fills, looking each one up by object name. Each test builds a ProbeSetup and a HostFileSystem
 * with no option. The setup holds either a matcher over given signatures or a null matcher with an
 * error text. The test then loads files written into a temporary folder, or opens windows through
 * openProbeWindows from a program folder. The checks cover the explanation, size, findings and
 * status widgets, the chooser's start folder as set by the environment, closing on Escape and
 * where several windows are placed.
 */
#include "tools/fileprobe/window/probe_window.h"
#include "tools/fileprobe/window/probe_windows.h"

#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/host/drives/host_file_system.h"
#include "tests/support/temp_folder.h"
#include "tools/fileprobe/watch/default_folders.h"

namespace vorlin::fileprobe {
namespace {

// A setup the window accepts files with: a real matcher over the given signatures, a fixed second
// field and an empty third field, which the broken-database test shows is the error text.
ProbeSetup setupWith(std::vector<std::string> signatures) {
    return {std::make_unique<Matcher>(std::move(signatures)), "01-01-2026", {}};
}

// Finds a descendant widget by object name; when none exists, a non-fatal failure naming it is
// recorded and null is returned.
template <typename T>
T* child(QWidget& window, const char* name) {
    T* found = window.findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// One window loads three files in turn, so each load must replace the previous report in the same
// widgets.
TEST(ProbeWindow, ShowsTheReportOfALoadedFile) {
    vorlin::testing::TempFolder folder;
    folder.write("two.exe", "SilentLedger and then KeyHarvest Pro");
    HostFileSystem files(std::nullopt);
    ProbeWindow window(files, setupWith({"KeyHarvest Pro", "SilentLedger"}));
    EXPECT_EQ(window.windowTitle(), "Scan Single File");

    window.loadFile(QString::fromStdString(folder / "two.exe"));

    // The explanation names the second signature, whose text comes first in the file, while the
    // table's first row below is the first signature.
    EXPECT_EQ(child<QLabel>(window, "explanationLabel")->text(),
              "File determined to be part of SilentLedger.");
    // The 36 bytes are the text written above: 12 for the first name, 10 for " and then " and 14
    // for the second name.
    EXPECT_EQ(child<QLabel>(window, "sizeLabel")->text(), "Size: 36 bytes");
    QTreeWidget* findings = child<QTreeWidget>(window, "findingsList");
    ASSERT_EQ(findings->topLevelItemCount(), 2);
    EXPECT_EQ(findings->topLevelItem(0)->text(0), "KeyHarvest Pro");
    // Column 1 holds the count, as the name occurs once; column 2 holds the kind of hit.
    EXPECT_EQ(findings->topLevelItem(0)->text(1), "1");
    EXPECT_EQ(findings->topLevelItem(0)->text(2), "8-bit text");
    EXPECT_EQ(child<QLabel>(window, "statusLabel")->text(), "");

    // The findings pointer fetched above is reused, so this checks that the same tree widget is
    // emptied rather than replaced.
    folder.write("clean.exe", "wordpad");
    window.loadFile(QString::fromStdString(folder / "clean.exe"));
    EXPECT_EQ(child<QLabel>(window, "explanationLabel")->text(), "Nothing was found in this file.");
    EXPECT_EQ(findings->topLevelItemCount(), 0);

    // A path that does not exist clears the explanation and the table and moves the error into the
    // status label.
    window.loadFile(QString::fromStdString(folder / "missing.exe"));
    EXPECT_EQ(child<QLabel>(window, "explanationLabel")->text(), "");
    EXPECT_EQ(findings->topLevelItemCount(), 0);
    EXPECT_TRUE(
        child<QLabel>(window, "statusLabel")->text().startsWith("This file cannot be read"));
}

// Super-Detective's generic words alone: the table lists them, and no program is named.
TEST(ProbeWindow, AFileFlaggedOnlyByGenericWordsListsThem) {
    vorlin::testing::TempFolder folder;
    // "Guardian" is in no signature passed to the matcher, yet it is listed with the kind "generic
    // word".
    folder.write("guard.exe", "the Guardian service");
    HostFileSystem files(std::nullopt);
    ProbeWindow window(files, setupWith({"KeyHarvest Pro"}));
    window.loadFile(QString::fromStdString(folder / "guard.exe"));
    QTreeWidget* findings = child<QTreeWidget>(window, "findingsList");
    ASSERT_EQ(findings->topLevelItemCount(), 1);
    EXPECT_EQ(findings->topLevelItem(0)->text(0), "Guardian");
    EXPECT_EQ(findings->topLevelItem(0)->text(2), "generic word");
    EXPECT_EQ(child<QLabel>(window, "explanationLabel")->text(),
              "This file is possibly part of an unknown program.");
}

// The file chooser opens on the prefix's drive C, else in the home folder.
TEST(ChooserStartFolder, IsThePrefixDriveCElseHome) {
    vorlin::testing::TempFolder folder;
    folder.folder("prefix/drive_c");
    folder.folder("prefix/dosdevices");
    // The link target is relative to the link's own folder, so dosdevices/c: resolves to
    // prefix/drive_c.
    std::filesystem::create_directory_symlink("../drive_c", folder / "prefix/dosdevices/c:");
    folder.folder("home");
    // setenv changes the environment of the whole test process, so both values are saved here and
    // put back at the end.
    const std::string savedPrefix = std::getenv("WINEPREFIX") ? std::getenv("WINEPREFIX") : "";
    const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("HOME", (folder / "home").c_str(), 1);
    ::setenv("WINEPREFIX", (folder / "prefix").c_str(), 1);
    EXPECT_EQ(chooserStartFolder(), folder / "prefix/drive_c");
    ::setenv("WINEPREFIX", (folder / "not-a-prefix").c_str(), 1);
    // A WINEPREFIX naming a folder that does not exist gives the HOME folder instead.
    EXPECT_EQ(chooserStartFolder(), folder / "home");
    ::setenv("HOME", savedHome.c_str(), 1);
    if (savedPrefix.empty()) {
        ::unsetenv("WINEPREFIX");
    } else {
        ::setenv("WINEPREFIX", savedPrefix.c_str(), 1);
    }
}

TEST(ProbeWindow, EscClosesIt) {
    HostFileSystem files(std::nullopt);
    ProbeWindow window(files, setupWith({"KeyHarvest Pro"}));
    window.show();
    // The key click only reaches the window once it is exposed and active; without the wait, the
    // test could check isVisible before anything happened.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
}

TEST(ProbeWindow, ABrokenDatabaseIsShownAndNoFileIsTaken) {
    HostFileSystem files(std::nullopt);
    // A null matcher with an error text: the status label shows a fixed heading line and the error
    // under it, and both the chooser and drops are disabled.
    ProbeWindow window(files, ProbeSetup{nullptr, {}, "/opt/vorlin/Vorlin.dat: missing"});
    EXPECT_EQ(child<QLabel>(window, "statusLabel")->text(),
              "Vorlin is not set up properly to run.\n/opt/vorlin/Vorlin.dat: missing");
    EXPECT_FALSE(child<QPushButton>(window, "chooseButton")->isEnabled());
    EXPECT_FALSE(window.acceptDrops());
}

// What "Open With > fileprobe" runs: fileprobe --window FILE...
TEST(OpenProbeWindows, EachChosenFileGetsAWindowShowingItsReport) {
    vorlin::testing::TempFolder folder;
    // A database as read from disk: a first line, then one signature per line, with CRLF line
    // ends.
    folder.write("program/Vorlin.dat", "01-01-2026\r\nKeyHarvest Pro\r\nSilentLedger\r\n");
    // Lower-case text still counts as the first signature, as the explanation check below expects.
    folder.write("a.exe", "xx keyharvest pro xx");
    folder.write("b.dll", "SilentLedger");
    HostFileSystem files(std::nullopt);

    const auto windows =
        openProbeWindows(files, folder / "program", {folder / "a.exe", folder / "b.dll"});
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_TRUE(windows[0]->isVisible());
    EXPECT_EQ(child<QLabel>(*windows[0], "explanationLabel")->text(),
              "File determined to be part of KeyHarvest Pro.");
    EXPECT_EQ(child<QLabel>(*windows[1], "explanationLabel")->text(),
              "File determined to be part of SilentLedger.");

    // The first centred on the screen by the frame, as the program's own windows are; the next
    // cascades down and to the right.
    const QRect screen = windows[0]->screen()->geometry();
    // Window i is expected with its frame centred at the screen centre plus (24, 24) times i, so
    // the second window sits 24 pixels right and 24 down; a Manhattan distance of 2 allows for
    // rounding.
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const QPoint expected = screen.center() + QPoint(24, 24) * static_cast<int>(i);
        EXPECT_LE((windows[i]->frameGeometry().center() - expected).manhattanLength(), 2)
            << i << ": " << windows[i]->frameGeometry().x() << ","
            << windows[i]->frameGeometry().y();
    }

    // No files still gives one window, empty and ready for a file to be chosen.
    const auto empty = openProbeWindows(files, folder / "program", {});
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(child<QLabel>(*empty[0], "explanationLabel")->text(), "");
    EXPECT_TRUE(child<QPushButton>(*empty[0], "chooseButton")->isEnabled());

    // A program folder with no database gives one window that reports the setup error.
    const auto noDatabase = openProbeWindows(files, folder / "nowhere", {folder / "a.exe"});
    ASSERT_EQ(noDatabase.size(), 1u);
    EXPECT_TRUE(child<QLabel>(*noDatabase[0], "statusLabel")
                    ->text()
                    .startsWith("Vorlin is not set up properly to run."));
}

}  // namespace
}  // namespace vorlin::fileprobe
