#include "tools/fileprobe/ProbeWindow.h"

#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "platform/host/host_file_system.h"
#include "tests/support/temp_folder.h"

namespace vorlin::fileprobe {
namespace {

ProbeSetup setupWith(std::vector<std::string> signatures) {
    return {std::make_unique<Matcher>(std::move(signatures)), "01-01-2026", {}};
}

template <typename T>
T* child(QWidget& window, const char* name) {
    T* found = window.findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
}

TEST(ProbeWindow, ShowsTheReportOfALoadedFile) {
    vorlin::testing::TempFolder folder;
    folder.write("two.exe", "SilentLedger and then KeyHarvest Pro");
    HostFileSystem files(std::nullopt);
    ProbeWindow window(files, setupWith({"KeyHarvest Pro", "SilentLedger"}));
    EXPECT_EQ(window.windowTitle(), "Scan Single File");

    window.loadFile(QString::fromStdString(folder / "two.exe"));

    EXPECT_EQ(child<QLabel>(window, "explanationLabel")->text(),
              "File determined to be part of SilentLedger.");
    EXPECT_EQ(child<QLabel>(window, "sizeLabel")->text(), "Size: 36 bytes");
    QTreeWidget* findings = child<QTreeWidget>(window, "findingsList");
    ASSERT_EQ(findings->topLevelItemCount(), 2);
    EXPECT_EQ(findings->topLevelItem(0)->text(0), "KeyHarvest Pro");
    EXPECT_EQ(findings->topLevelItem(0)->text(1), "1");
    EXPECT_EQ(findings->topLevelItem(0)->text(2), "8-bit text");
    EXPECT_EQ(child<QLabel>(window, "statusLabel")->text(), "");

    window.loadFile(QString::fromStdString(folder / "missing.exe"));
    EXPECT_EQ(child<QLabel>(window, "explanationLabel")->text(), "");
    EXPECT_EQ(findings->topLevelItemCount(), 0);
    EXPECT_TRUE(
        child<QLabel>(window, "statusLabel")->text().startsWith("This file cannot be read"));
}

TEST(ProbeWindow, ABrokenDatabaseIsShownAndNoFileIsTaken) {
    HostFileSystem files(std::nullopt);
    ProbeWindow window(files, ProbeSetup{nullptr, {}, "/opt/vorlin/Vorlin.dat: missing"});
    EXPECT_EQ(child<QLabel>(window, "statusLabel")->text(),
              "Vorlin is not set up properly to run.\n/opt/vorlin/Vorlin.dat: missing");
    EXPECT_FALSE(child<QPushButton>(window, "chooseButton")->isEnabled());
    EXPECT_FALSE(window.acceptDrops());
}

}  // namespace
}  // namespace vorlin::fileprobe
