/*
 * Tests the results report: reportBlock formats one timestamped block of found programs and files
 * with CRLF line ends, reportPath picks the desktop folder the report goes to, and
 * appendResultsReport appends a block there using a Clock's local time. FixedClock pins the time
 * so appended bytes can be compared exactly with reportBlock's output, while an in-memory file
 * system supplies folders, disk-image drives and write failures.
 */
#include "engine/results_report.h"

#include <gtest/gtest.h>

#include "tests/support/memory_file_system.h"

namespace vorlin {
namespace {

class FixedClock : public Clock {
  public:
    // Only localNow matters here; the other two readings are fixed.
    LocalDateTime localNow() override { return now; }
    double secondsSinceMidnight() override { return 0; }
    std::chrono::steady_clock::time_point monotonicNow() override { return {}; }
    // Fields run year, month, day, hour, minute, second; reportBlock prints them month-day-year,
    // then time, each part but the year padded to two digits.
    LocalDateTime now{2001, 7, 4, 9, 5, 3};
};

using Lines = std::vector<std::string>;
const char* const kReport = "c:\\windows\\desktop\\results.txt";

TEST(ResultsReport, BlockBytesForEmptyLists) {
    EXPECT_EQ(reportBlock({2001, 7, 4, 9, 5, 3}, {}, {}),
              "Results for 07-04-2001 09:05:03\r\n"
              "Spy Programs Found:\r\n"
              "\r\n"
              "Files Associated With Spy Programs:\r\n"
              "\r\n"
              "-----------------------------------\r\n");
}

TEST(ResultsReport, BlockBytesForResults) {
    // Lines are written as given, one CRLF each, duplicates and a bare "Found " included, and each
    // list ends with a blank line.
    EXPECT_EQ(reportBlock({2026, 12, 31, 23, 59, 59}, Lines{"Found KeySpy", "Found "},
                          Lines{"c:\\a.exe", "c:\\a.exe"}),
              "Results for 12-31-2026 23:59:59\r\n"
              "Spy Programs Found:\r\n"
              "Found KeySpy\r\n"
              "Found \r\n"
              "\r\n"
              "Files Associated With Spy Programs:\r\n"
              "c:\\a.exe\r\n"
              "c:\\a.exe\r\n"
              "\r\n"
              "-----------------------------------\r\n");
}

TEST(ResultsReport, SavesAppendAndKeepWhatTheFileHeld) {
    testing::MemoryFileSystem files;
    FixedClock clock;
    files.addFile(kReport, "earlier bytes\r\n");
    // The function returns an error_code, so false means the save succeeded.
    ASSERT_FALSE(appendResultsReport(files, clock, Lines{"Found X"}, Lines{"c:\\x.exe"}));
    // The second block carries the changed second, and both blocks follow the earlier bytes in
    // save order.
    clock.now.second = 4;
    ASSERT_FALSE(appendResultsReport(files, clock, {}, {}));
    EXPECT_EQ(files.contents(kReport),
              "earlier bytes\r\n" +
                  reportBlock({2001, 7, 4, 9, 5, 3}, Lines{"Found X"}, Lines{"c:\\x.exe"}) +
                  reportBlock({2001, 7, 4, 9, 5, 4}, {}, {}));
}

TEST(ResultsReport, NoDesktopFolderFailsAndCreatesNothing) {
    testing::MemoryFileSystem files;
    files.addFolder("c:\\windows\\");
    FixedClock clock;
    EXPECT_TRUE(appendResultsReport(files, clock, {}, {}));
    EXPECT_FALSE(files.exists(kReport));
}

TEST(ResultsReport, ReportGoesToTheFirstDesktopThatExists) {
    struct Case {
        const char* what;
        std::vector<std::string> folders;
        const char* user;
        const char* path;
        std::string imageDrives = "";
        std::optional<std::string> hostDesktop = std::nullopt;
    };
    const Case cases[] = {
        {"Windows 98 desktop",
         {"c:\\windows\\desktop\\", "c:\\users\\me\\Desktop\\"},
         "me",
         "c:\\windows\\desktop\\results.txt"},
        {"profile desktop",
         {"c:\\windows\\", "c:\\users\\me\\Desktop\\"},
         "me",
         "c:\\users\\me\\Desktop\\results.txt"},
        {"neither",
         {"c:\\windows\\", "c:\\users\\me\\"},
         "me",
         "c:\\windows\\desktop\\results.txt"},
        {"another user's desktop",
         {"c:\\users\\you\\Desktop\\"},
         "me",
         "c:\\windows\\desktop\\results.txt"},
        {"no user name", {"c:\\users\\Desktop\\"}, "", "c:\\windows\\desktop\\results.txt"},
        {"a user name that is a path",
         {"c:\\users\\a\\b\\Desktop\\"},
         "a\\b",
         "c:\\windows\\desktop\\results.txt"},
        // Drive C is a disk image: nothing is written into it, whatever folders it holds.
        {"drive C an image",
         {"c:\\windows\\desktop\\"},
         "me",
         "/home/me/Desktop/results.txt",
         "c",
         "/home/me/Desktop"},
        {"drive C an image, no host desktop to name",
         {"c:\\windows\\desktop\\"},
         "me",
         "c:\\windows\\desktop\\results.txt",
         "c"},
        {"another drive an image",
         {"c:\\windows\\desktop\\"},
         "me",
         "c:\\windows\\desktop\\results.txt",
         "e",
         "/home/me/Desktop"},
    };
    for (const Case& c : cases) {
        testing::MemoryFileSystem files;
        for (const std::string& folder : c.folders) {
            files.addFolder(folder);
        }
        files.imageDrives = c.imageDrives;
        files.hostDesktop = c.hostDesktop;
        EXPECT_EQ(reportPath(files, c.user), c.path) << c.what;
    }
}

TEST(ResultsReport, WriteFailingPartWayLeavesTheFileAsItWas) {
    testing::MemoryFileSystem files;
    FixedClock clock;
    files.addFile(kReport, "kept\r\n");
    // Appending fails after 10 bytes, well short of one block, yet the file must keep exactly its
    // earlier content.
    files.appendFailAfter = 10;
    EXPECT_EQ(appendResultsReport(files, clock, Lines{"Found X"}, {}),
              std::make_error_code(std::errc::no_space_on_device));
    EXPECT_EQ(files.contents(kReport), "kept\r\n");
}

}  // namespace
}  // namespace vorlin
