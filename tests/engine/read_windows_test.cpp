/*
 * Tests WindowReader, which opens a file, cuts it into fixed-size windows, reports each step to a
 * WindowVisitor and returns a WindowReadResult saying why reading ended. StepRecorder turns every
 * visitor callback into a string, so each test compares the whole callback sequence with an
 * expected list and then checks the stop reason, byte and window counts, the error and that the
 * file was closed. The cases cover whole and partial windows, failed opens and reads, a visitor
 * that stops the loop, a scan that fails, and reading ahead on another thread matching reading in
 * turn.
 */
#include "engine/read_windows.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/memory_file_system.h"

namespace vorlin {
namespace {

// Writes down every step of the loop.
class StepRecorder : public WindowVisitor {
  public:
    // Failures are recorded by their error message, so expected steps are built from the same
    // std::error_code messages.
    void openFailed(std::error_code error) override { steps.push_back("open " + error.message()); }
    bool beforeWindow() override {
        steps.push_back("before");
        // Post-decrement: with windowsAllowed of 1 the first call sees 1 and lets a window start,
        // the second sees 0 and stops the loop.
        return windowsAllowed-- > 0;
    }
    void readFailed(std::error_code error) override { steps.push_back("read " + error.message()); }
    std::error_code window(std::span<const char> bytes, std::uint64_t number) override {
        steps.push_back(std::to_string(number) + ":" + std::string(bytes.data(), bytes.size()));
        // Window numbers start at 1, so the default failScanAt of 0 never matches and a scan fails
        // only at a window a case names.
        return number == failScanAt ? std::make_error_code(std::errc::io_error) : std::error_code();
    }

    std::vector<std::string> steps;
    int windowsAllowed = 1000;
    std::uint64_t failScanAt = 0;
};

using Steps = std::vector<std::string>;

TEST(WindowReader, CutsTheFileIntoWindowsAndSaysWhyItStopped) {
    const std::string ioText = std::make_error_code(std::errc::io_error).message();
    struct Case {
        const char* name;
        std::string bytes;
        // Bytes the memory file yields before its reads fail; empty means reads never fail.
        std::optional<std::size_t> failAfter;
        int windowsAllowed;
        std::uint64_t failScanAt;
        Steps steps;
        WindowStop stop;
        std::uint64_t bytesRead;
    };
    // Every case uses windows of 4 bytes; for example "abcdefgh" failing after 6 bytes gives
    // window 1 "abcd", then the read failure, reported before the 2 bytes already read arrive as
    // window 2, and bytesRead of 6.
    const Case cases[] = {
        {"Empty", "", {}, 1000, 0, {"before", "1:"}, WindowStop::EndOfFile, 0},
        {"ShortOfOneWindow", "abc", {}, 1000, 0, {"before", "1:abc"}, WindowStop::EndOfFile, 3},
        // A file of whole windows ends with an empty read.
        {"ExactlyTwoWindows",
         "abcdefgh",
         {},
         1000,
         0,
         {"before", "1:abcd", "before", "2:efgh", "before", "3:"},
         WindowStop::EndOfFile,
         8},
        {"ReadFailsPartWay",
         "abcdefgh",
         6,
         1000,
         0,
         {"before", "1:abcd", "before", "read " + ioText, "2:ef"},
         WindowStop::ReadFailed,
         6},
        {"StoppedBeforeTheSecondRead",
         "abcdefgh",
         {},
         1,
         0,
         {"before", "1:abcd", "before"},
         WindowStop::Stopped,
         4},
        {"ScanFailureEndsTheFile",
         "abcdefghij",
         {},
         1000,
         1,
         {"before", "1:abcd"},
         WindowStop::ScanFailed,
         4},
    };
    for (const Case& c : cases) {
        testing::MemoryFileSystem files;
        files.addFile("c:\\f.exe", c.bytes).failAfter = c.failAfter;
        StepRecorder recorder;
        recorder.windowsAllowed = c.windowsAllowed;
        recorder.failScanAt = c.failScanAt;
        WindowReader reader(files, 4);
        const WindowReadResult result = reader.read("c:\\f.exe", UnopenedFile::NoWindow, recorder);
        EXPECT_EQ(recorder.steps, c.steps) << c.name;
        EXPECT_EQ(result.stop, c.stop) << c.name;
        EXPECT_EQ(result.bytesRead, c.bytesRead) << c.name;
        EXPECT_TRUE(result.opened) << c.name;
        EXPECT_EQ(result.size, c.bytes.size()) << c.name;
        // Window steps begin with their number and all other steps with a letter, so counting
        // steps that start with a digit gives the windows the reader should report.
        EXPECT_EQ(result.windows,
                  static_cast<std::uint64_t>(std::count_if(
                      c.steps.begin(), c.steps.end(),
                      [](const std::string& step) { return std::isdigit(step.front()); })))
            << c.name;
        // An error is expected only for the two failure stops; reaching the end or being stopped
        // by the visitor leaves it empty.
        EXPECT_EQ(static_cast<bool>(result.error),
                  c.stop != WindowStop::EndOfFile && c.stop != WindowStop::Stopped)
            << c.name;
        // Every path through the loop, failures and stops included, must close the file.
        EXPECT_EQ(files.openFiles(), 0) << c.name;
    }
}

TEST(WindowReader, AnUnopenedFileIsOneEmptyWindowOrNone) {
    // c:\gone.exe is never added, so opening it fails with no_such_file_or_directory.
    const std::string missing =
        std::make_error_code(std::errc::no_such_file_or_directory).message();
    struct Case {
        UnopenedFile unopened;
        int windowsAllowed;
        Steps steps;
        WindowStop stop;
    };
    // EmptyWindow still asks the visitor before handing over an empty window 1, so a visitor that
    // refuses turns NotOpened into Stopped; NoWindow reports only the open failure, and the open
    // error stays in the result either way.
    const Case cases[] = {
        {UnopenedFile::EmptyWindow,
         1000,
         {"open " + missing, "before", "1:"},
         WindowStop::NotOpened},
        {UnopenedFile::EmptyWindow, 0, {"open " + missing, "before"}, WindowStop::Stopped},
        {UnopenedFile::NoWindow, 1000, {"open " + missing}, WindowStop::NotOpened},
    };
    for (const Case& c : cases) {
        testing::MemoryFileSystem files;
        StepRecorder recorder;
        recorder.windowsAllowed = c.windowsAllowed;
        const WindowReadResult result =
            WindowReader(files, 4).read("c:\\gone.exe", c.unopened, recorder);
        EXPECT_EQ(recorder.steps, c.steps);
        EXPECT_EQ(result.stop, c.stop);
        EXPECT_FALSE(result.opened);
        EXPECT_EQ(result.error, std::errc::no_such_file_or_directory);
    }
}

// The reading thread reads ahead in chunks of several windows; what the visitor is told must be
// what the loop on one thread tells it, wherever the file ends, a read fails, the visitor stops
// or a scan fails relative to the windows and the chunks (windows of two bytes here, files of up
// to three chunks and a window).
TEST(WindowReader, ReadingAheadTellsTheVisitorWhatReadingInTurnTells) {
    constexpr std::size_t kWindow = 2;
    constexpr std::size_t kChunk = kReadAheadWindowsPerChunk;
    testing::MemoryFileSystem files;
    WindowReader plain(files, kWindow, /*readAhead=*/false);
    WindowReader ahead(files, kWindow, /*readAhead=*/true);
    std::string bytes;
    // Sizes run up to one byte past three chunks and two windows, so files end at every position
    // relative to window and chunk boundaries.
    for (std::size_t size = 0; size <= (3 * kChunk + 2) * kWindow + 1; ++size) {
        bytes.push_back(static_cast<char>('a' + size % 26));
        // After the push bytes holds size + 1 characters, so the file gets the first size of them.
        const std::string content = bytes.substr(0, size);
        std::vector<std::optional<std::size_t>> failures{std::nullopt};
        for (std::size_t at = 0; at <= size; ++at) {
            failures.push_back(at);
        }
        for (const std::optional<std::size_t>& failAfter : failures) {
            // 2 lets two windows start, kChunk + 2 two more than one chunk's worth, so stops fall
            // inside and just past the first chunk; 1000 never stops.
            for (const int windowsAllowed : {1000, 2, static_cast<int>(kChunk) + 2}) {
                for (const std::uint64_t failScanAt :
                     {std::uint64_t{0}, std::uint64_t{3}, std::uint64_t{kChunk + 1}}) {
                    files.addFile("c:\\f.exe", content).failAfter = failAfter;
                    StepRecorder expected;
                    StepRecorder got;
                    for (StepRecorder* recorder : {&expected, &got}) {
                        recorder->windowsAllowed = windowsAllowed;
                        recorder->failScanAt = failScanAt;
                    }
                    const WindowReadResult want =
                        plain.read("c:\\f.exe", UnopenedFile::NoWindow, expected);
                    const WindowReadResult result =
                        ahead.read("c:\\f.exe", UnopenedFile::NoWindow, got);
                    const std::string name = "size " + std::to_string(size) + ", fail after " +
                                             (failAfter ? std::to_string(*failAfter) : "-") +
                                             ", windows " + std::to_string(windowsAllowed) +
                                             ", scan fails at " + std::to_string(failScanAt);
                    // ASSERT ends the test at the first differing combination instead of repeating
                    // failures for every later one.
                    ASSERT_EQ(got.steps, expected.steps) << name;
                    EXPECT_EQ(result.stop, want.stop) << name;
                    EXPECT_EQ(result.bytesRead, want.bytesRead) << name;
                    EXPECT_EQ(result.windows, want.windows) << name;
                    EXPECT_EQ(result.error, want.error) << name;
                    // The reading thread has let go of the file before it was closed.
                    ASSERT_EQ(files.openFiles(), 0) << name;
                }
            }
        }
    }
}

TEST(WindowReader, ReusesItsWindowForEveryFileAndOpensEachOnce) {
    testing::MemoryFileSystem files;
    files.addFile("c:\\a.exe", "12345");
    files.addFile("c:\\b.exe", "67");
    // Windows of 3: "12345" gives "123" and the short "45", which ends the file with no empty
    // window after it, and numbering restarts at 1 for b.exe.
    WindowReader reader(files, 3);
    StepRecorder recorder;
    reader.read("c:\\a.exe", UnopenedFile::NoWindow, recorder);
    reader.read("c:\\b.exe", UnopenedFile::NoWindow, recorder);
    EXPECT_EQ(recorder.steps, (Steps{"before", "1:123", "before", "2:45", "before", "1:67"}));
    EXPECT_EQ(files.opens(), 2);
}

}  // namespace
}  // namespace vorlin
