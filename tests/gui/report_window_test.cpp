// Save Results in the main window: the report's exact bytes on a drive, appending, and the
// messages when it cannot be written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/gui/main_window_harness.h"
#include "tests/support/temp_drive.h"

namespace vorlin::testing {
namespace {

// Relative to the temporary drive's root; report() and reportExists() resolve it through hostPath
// to the real file on the host.
constexpr const char* kReport = "windows\\desktop\\results.txt";
constexpr const char* kSaved = "Results saved to your desktop as results.txt";
// What one save writes when both lists are empty: a header line stamped with the harness clock's
// default time, two headed sections that each end in a blank line, and a dashed closing line,
// every line ended by CR LF.
constexpr const char* kEmptyBlock =
    "Results for 06-15-2001 12:00:00\r\n"
    "Spy Programs Found:\r\n"
    "\r\n"
    "Files Associated With Spy Programs:\r\n"
    "\r\n"
    "-----------------------------------\r\n";

// Each test gets a fresh drive and a harness built on that drive's file system. `drive` is
// declared before `h`, so it is constructed first, as `h(drive.fs())` needs.
class ReportWindowTest : public ::testing::Test {
  protected:
    ReportWindowTest() : h(drive.fs()) {}

    // Binary mode keeps the CR LF endings exactly as written. A missing file gives an empty
    // string.
    std::string report() {
        std::ifstream in(drive.hostPath(kReport), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool reportExists() { return std::filesystem::exists(drive.hostPath(kReport)); }
    // "Found " keeps its trailing blank, and the last path holds a byte outside ASCII; the
    // byte-for-byte test checks that both reach the file unchanged.
    void fillLists() {
        appendEntry(h.form.list3, "Found SpyOne");
        appendEntry(h.form.list3, "Found ");
        appendEntry(h.form.List2, "c:\\spy.exe");
        appendEntry(h.form.List2, "c:\\caf\xe9\\spy.exe");
    }

    TempDrive drive;
    MainWindowHarness h;
};

// With only the desktop folder present, the save creates the file and shows exactly one message,
// with no icon.
TEST_F(ReportWindowTest, EmptyListsWriteSixLines) {
    drive.makeFolder("windows\\desktop");
    h.form.save->trigger();
    EXPECT_EQ(report(), kEmptyBlock);
    ASSERT_EQ(h.messages.shown().size(), 1u);
    EXPECT_EQ(h.messages.shown()[0].text, kSaved);
    EXPECT_EQ(h.messages.shown()[0].icon, MessageIcon::None);
    EXPECT_EQ(h.messages.shown()[0].title, "vorlin");
}

TEST_F(ReportWindowTest, EntriesAreWrittenByteForByte) {
    drive.makeFolder("windows\\desktop");
    fillLists();
    // Fields run year, month, day, hour, minute, second; the expected header puts the month first
    // and pads each one-digit field to two digits.
    h.clock.setLocalNow({2002, 1, 5, 9, 7, 3});
    h.form.save->trigger();
    EXPECT_EQ(report(),
              "Results for 01-05-2002 09:07:03\r\n"
              "Spy Programs Found:\r\n"
              "Found SpyOne\r\n"
              "Found \r\n"
              "\r\n"
              "Files Associated With Spy Programs:\r\n"
              "c:\\spy.exe\r\n"
              "c:\\caf\xe9\\spy.exe\r\n"
              "\r\n"
              "-----------------------------------\r\n");
}

// The file already exists, so the first save appends after the earlier text. The second block's
// header is compared over 31 bytes: "Results for " (12) plus the 19-character timestamp, stopping
// before its CR LF.
TEST_F(ReportWindowTest, SecondSaveAppendsAndLeavesTheFirstBlockAlone) {
    drive.writeFile(kReport, "earlier text\r\n");
    h.form.save->trigger();
    fillLists();
    h.form.save->trigger();
    const std::string bytes = report();
    const std::string first = std::string("earlier text\r\n") + kEmptyBlock;
    ASSERT_GT(bytes.size(), first.size());
    EXPECT_EQ(bytes.substr(0, first.size()), first);
    EXPECT_EQ(bytes.substr(first.size(), 31), "Results for 06-15-2001 12:00:00");
    EXPECT_EQ(h.messages.shown().size(), 2u);
    EXPECT_EQ(h.lastMessage(), kSaved);
}

// The save does not create a missing desktop folder. The message joins the full path and the
// system's error text with a lone CR.
TEST_F(ReportWindowTest, MissingDesktopIsReportedAndNothingIsCreated) {
    drive.makeFolder("windows");
    h.form.save->trigger();
    ASSERT_EQ(h.messages.shown().size(), 1u);
    EXPECT_EQ(h.messages.shown()[0].text,
              "The results could not be saved to c:\\windows\\desktop\\results.txt:\r"
              "No such file or directory.");
    EXPECT_EQ(h.messages.shown()[0].title, "vorlin");
    EXPECT_FALSE(std::filesystem::exists(drive.hostPath("windows\\desktop")));
}

// The drive has windows but no windows\desktop. The profile's Desktop is a link to a folder
// outside the drive's tree, and the report must arrive there through the link.
TEST_F(ReportWindowTest, WithoutWindowsDesktopTheProfileDesktopTakesTheReport) {
    // As in a Wine prefix: the profile's Desktop links to the user's real desktop.
    drive.makeFolder("windows");
    const std::filesystem::path realDesktop = drive.prefix() / "home" / "Desktop";
    std::filesystem::create_directories(realDesktop);
    drive.makeSymlink("users\\tester\\Desktop", realDesktop);
    h.form.save->trigger();
    ASSERT_EQ(h.messages.shown().size(), 1u);
    EXPECT_EQ(h.messages.shown()[0].text, kSaved);
    std::ifstream in(realDesktop / "results.txt", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), kEmptyBlock);
    EXPECT_FALSE(reportExists());
}

// When both folders exist, only windows\desktop is written.
TEST_F(ReportWindowTest, WindowsDesktopWinsOverTheProfileDesktop) {
    drive.makeFolder("windows\\desktop");
    drive.makeFolder("users\\tester\\Desktop");
    h.form.save->trigger();
    EXPECT_EQ(report(), kEmptyBlock);
    EXPECT_FALSE(std::filesystem::exists(drive.hostPath("users\\tester\\Desktop\\results.txt")));
}

// The folder is created in lower case, yet the failing path and the message both spell it
// "Desktop".
TEST_F(ReportWindowTest, FailureOnTheProfileDesktopNamesThatPath) {
    drive.makeFolder("users\\tester\\desktop");  // Wine's name, found whatever its case
    h.files.failAppendAfter("c:\\users\\tester\\Desktop\\results.txt", 0);
    h.form.save->trigger();
    ASSERT_EQ(h.messages.shown().size(), 1u);
    EXPECT_EQ(h.messages.shown()[0].text,
              "The results could not be saved to c:\\users\\tester\\Desktop\\results.txt:\r"
              "No space left on device.");
}

// The append is made to fail after 20 bytes; the file must still hold only its earlier text, with
// no part of the new block.
TEST_F(ReportWindowTest, WriteFailingPartWayLeavesTheFileAsItWas) {
    drive.writeFile(kReport, "earlier text\r\n");
    h.files.failAppendAfter("c:\\windows\\desktop\\results.txt", 20);
    fillLists();
    h.form.save->trigger();
    ASSERT_EQ(h.messages.shown().size(), 1u);
    EXPECT_EQ(h.messages.shown()[0].text,
              "The results could not be saved to c:\\windows\\desktop\\results.txt:\r"
              "No space left on device.");
    EXPECT_EQ(report(), "earlier text\r\n");
}

// The filler puts SpyTwo 70000 bytes into b.exe, so reading that file spans more than one read
// window and the hook can fire partway through it.
TEST_F(ReportWindowTest, SaveDuringASearchLeavesTheSearchUndisturbed) {
    drive.makeFolder("windows\\desktop");
    drive.writeFile("a.exe", "SpyOne");
    drive.writeFile("b.exe", std::string(70000, 'x') + "SpyTwo");
    h.setSignatures({"SpyOne", "SpyTwo"});
    h.setScanList({"c:\\a.exe", "c:\\b.exe"});
    bool saved = false;
    h.events.setHook([&] {
        // Inside the second file's reading: after its first read window.
        if (!saved && h.form.Text1->text() == "c:\\a.exe" && h.files.openReadFiles() == 1) {
            saved = true;
            h.form.save->trigger();
        }
    });
    h.form.Command1->click();
    ASSERT_TRUE(saved);
    EXPECT_EQ(h.associatedFiles(), (std::vector<std::string>{"c:\\a.exe", "c:\\b.exe"}));
    // The save's message comes first; the search's closing message follows.
    ASSERT_EQ(h.messages.shown().size(), 2u);
    EXPECT_EQ(h.messages.shown()[0].text, kSaved);
    EXPECT_EQ(h.messages.shown()[1].text, "Your system contains Spyware.");
    const std::string bytes = report();
    EXPECT_NE(bytes.find("Found SpyOne\r\n\r\n"), std::string::npos);
    EXPECT_EQ(bytes.find("SpyTwo"), std::string::npos) << "saved before b.exe was searched";
}

}  // namespace
}  // namespace vorlin::testing
