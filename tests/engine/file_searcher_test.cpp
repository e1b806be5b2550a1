/*
 * Checks FileSearcher::search, which reads a file one window at a time, scans each window in the
 * given match mode, and tells a HitSink what happens. The sink hears beforeWindow ahead of each
 * window, then each hit with its window number counted from 1, plus any failure to open, read or
 * scan. RecordingSink keeps the hits and also the order of every call, so the tests pin down
 * ordering as well as results. Window size and the handling of files that cannot be opened are
 * chosen per search.
 */
#include "engine/file_searcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/window_search.h"
#include "tests/support/failing_scanner.h"
#include "tests/support/memory_file_system.h"

namespace vorlin {
namespace {

constexpr const char* kPath = "c:\\suspect.exe";

// The defaulted equality lets whole lists of findings be compared with EXPECT_EQ.
struct Found {
    HitKind kind;
    std::uint32_t index;  // into the signatures, or into the generic words
    std::uint64_t windowNumber;
    bool operator==(const Found&) const = default;
};

// Keeps the hits, and every step in the order the sink was told.
class RecordingSink : public HitSink {
  public:
    bool beforeWindow() override {
        steps.push_back("before");
        return true;
    }
    void hit(const PatternHit& hit, std::uint64_t windowNumber) override {
        found.push_back({hit.kind, hit.index, windowNumber});
        steps.push_back("hit " + std::to_string(windowNumber));
    }
    void openFailed(std::error_code error) override { steps.push_back("open " + error.message()); }
    void readFailed(std::error_code error) override { steps.push_back("read " + error.message()); }
    void scanFailed(std::error_code) override { steps.push_back("scan failed"); }

    std::vector<Found> found;
    std::vector<std::string> steps;
};

using Steps = std::vector<std::string>;

// The hit found in the first window is kept, only one window is counted, and the scan failure is
// the sink's last step. The result carries the scanner's out-of-memory error and is not complete.
TEST(FileSearcher, ScanFailureIsAProblemNotACleanFile) {
    testing::MemoryFileSystem files;
    files.addFile(kPath, "KeyHarvest Pro" + std::string(kReadWindowSize, '.'));
    Matcher matcher({"KeyHarvest Pro"});
    testing::FailingScanner scanner(matcher, 1);
    RecordingSink sink;
    const WindowReadResult result =
        FileSearcher(files, scanner).search(kPath, MatchMode::Plain, UnopenedFile::NoWindow, sink);
    EXPECT_FALSE(result.complete());
    EXPECT_EQ(result.error, scanFailure(testing::FailingScanner::kOutOfMemory));
    EXPECT_EQ(sink.found, (std::vector<Found>{{HitKind::Plain, 0, 1}}));  // kept
    EXPECT_EQ(result.windows, 1u);
    EXPECT_EQ(sink.steps, (Steps{"before", "hit 1", "scan failed"}));
}

// Plain reports only the plain form of signature 0, matched here in lower case. AllForms adds the
// wide form of signature 1, and SuperDetective adds generic-word hits whose indexes point into the
// generic word list.
TEST(FileSearcher, ModesDecideWhichFormsAndWordsAreReported) {
    testing::MemoryFileSystem files;
    files.addFile(kPath, "keyharvest pro " + WideForm("SilentLedger") + " WATCHDOG");
    Matcher matcher({"KeyHarvest Pro", "SilentLedger"});
    WindowScanner scanner(matcher);
    FileSearcher searcher(files, scanner);
    struct Case {
        MatchMode mode;
        std::vector<Found> findings;
    };
    const Case cases[] = {
        {MatchMode::Plain, {{HitKind::Plain, 0, 1}}},
        {MatchMode::AllForms, {{HitKind::Plain, 0, 1}, {HitKind::Wide, 1, 1}}},
        {MatchMode::SuperDetective,
         {{HitKind::Plain, 0, 1},
          {HitKind::Wide, 1, 1},
          {HitKind::Generic, 1, 1},
          {HitKind::Generic, 3, 1}}},
    };
    for (const Case& c : cases) {
        RecordingSink sink;
        const WindowReadResult result =
            searcher.search(kPath, c.mode, UnopenedFile::NoWindow, sink);
        EXPECT_TRUE(result.complete());
        EXPECT_EQ(sink.found, c.findings) << static_cast<int>(c.mode);
    }
}

// The file fills exactly one window, so a second, empty window follows, and the empty signature
// hits it too. Bytes read remain kReadWindowSize.
TEST(FileSearcher, WholeMultipleOfTheWindowGetsOneMoreEmptyWindow) {
    testing::MemoryFileSystem files;
    files.addFile(kPath, std::string(kReadWindowSize, 'x'));
    Matcher matcher({""});  // an empty signature is found in every window, also an empty one
    WindowScanner scanner(matcher);
    RecordingSink sink;
    const WindowReadResult result =
        FileSearcher(files, scanner).search(kPath, MatchMode::Plain, UnopenedFile::NoWindow, sink);
    std::vector<std::uint64_t> windows;
    for (const Found& found : sink.found) {
        windows.push_back(found.windowNumber);
    }
    EXPECT_EQ(windows, (std::vector<std::uint64_t>{1, 2}));
    EXPECT_EQ(result.bytesRead, kReadWindowSize);
}

// The sink hears of a failed read before the hits of the bytes that read returned, and of a
// failed open before the empty window that stands for the file, when one is asked for.
TEST(FileSearcher, TellsTheSinkOfFailuresInReadingOrder) {
    testing::MemoryFileSystem files;
    // With 4-byte windows, the first read yields "keab" (hit 1). The second gets only "KE" before
    // failing after 6 bytes, so the read error is reported and then the hit in those two bytes.
    files.addFile(kPath, "keabKEcd").failAfter = 6;
    files.addFile("c:\\locked.exe").openError = std::make_error_code(std::errc::permission_denied);
    Matcher matcher({"ke"});
    WindowScanner scanner(matcher);
    FileSearcher searcher(files, scanner, 4);
    const std::string denied = std::make_error_code(std::errc::permission_denied).message();
    const std::string ioError = std::make_error_code(std::errc::io_error).message();

    RecordingSink partly;
    searcher.search(kPath, MatchMode::Plain, UnopenedFile::NoWindow, partly);
    EXPECT_EQ(partly.steps, (Steps{"before", "hit 1", "before", "read " + ioError, "hit 2"}));

    struct Case {
        UnopenedFile unopened;
        Steps steps;
    };
    // Asked for an empty window, the searcher reports the open failure and then one beforeWindow
    // for that window. No hit follows, since "ke" cannot occur in no bytes.
    const Case cases[] = {
        {UnopenedFile::EmptyWindow, {"open " + denied, "before"}},
        {UnopenedFile::NoWindow, {"open " + denied}},
    };
    for (const Case& c : cases) {
        RecordingSink sink;
        searcher.search("c:\\locked.exe", MatchMode::Plain, c.unopened, sink);
        EXPECT_EQ(sink.steps, c.steps);
    }
}

}  // namespace
}  // namespace vorlin
