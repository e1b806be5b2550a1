/*
 * Tests SearchRun, which goes through a list of files, reads each in windows through an in-memory
 * file system, matches a Matcher's signatures in every window and reports to a SearchObserver.
 * ResultsLists records the callbacks as program and file lists, progress lines and unsearched
 * files, and counts event-processing passes, which also give tests a point at which to raise a
 * stop. The cases fix how hits are counted per window, plain and wide forms in super-detective
 * mode, generic hits, window boundaries, unopenable and failing files, and when a stop takes
 * effect.
 */
#include "engine/search_run.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/limits.h"
#include "engine/window_search.h"
#include "tests/support/memory_file_system.h"

namespace vorlin {
namespace {

using Lines = std::vector<std::string>;

// Keeps the two results lists the way the main window fills them.
class ResultsLists : public SearchObserver {
  public:
    // Called once before each file and once per read window; onEvents gets the running pass number
    // so a test can raise the stop at a chosen pass.
    void processPendingEvents() override {
        ++eventPasses;
        if (onEvents) {
            onEvents(eventPasses);
        }
    }
    bool stopRequested() override { return stopFlag; }
    void found(const SearchHit& hit) override {
        // Generic hits name no program, so they add only the path; every other hit adds a program
        // line and the path.
        if (hit.kind != HitKind::Generic) {
            programs.push_back(foundEntry(hit.pattern));
        }
        files.emplace_back(hit.path);
    }
    void fileSearched(std::size_t index, std::size_t lastIndex, std::string_view path) override {
        // Lines read like " 0 of 1 c:\a.exe": the file's 0-based index, then the last index.
        progress.push_back(progressText(index, lastIndex) + " " + std::string(path));
    }
    void fileNotSearched(std::string_view path, std::error_code) override {
        notSearched.emplace_back(path);
    }

    Lines programs;  // list3
    Lines files;     // List2
    Lines progress;
    Lines notSearched;
    int eventPasses = 0;
    bool stopFlag = false;
    std::function<void(int)> onEvents;
};

class SearchRunTest : public ::testing::Test {
  protected:
    SearchOutcome search(const std::vector<std::string>& signatures, bool superDetective,
                         std::size_t windowSize = kReadWindowSize) {
        // Held in a member rather than a local so the matcher stays alive while the run that was
        // given it searches.
        matcher_ = std::make_unique<Matcher>(signatures);
        SearchRun run(files, *matcher_, windowSize);
        return run.run(scanList, superDetective, lists);
    }
    void addFile(const std::string& path, std::string bytes) {
        files.addFile(path, std::move(bytes));
        scanList.push_back(path);
    }

    testing::MemoryFileSystem files;
    PathList scanList;
    ResultsLists lists;

  private:
    std::unique_ptr<Matcher> matcher_;
};

std::string filler(std::size_t size) {
    return std::string(size, '.');
}

TEST_F(SearchRunTest, SignatureInThreeWindowsIsReportedThreeTimes) {
    std::string bytes = filler(3 * kReadWindowSize);
    for (std::size_t window = 0; window < 3; ++window) {
        bytes.replace(window * kReadWindowSize + 100, 6, "KeySpy");
    }
    addFile("c:\\a.exe", bytes);
    addFile("c:\\b.exe", "keyspy");
    EXPECT_EQ(search({"KeySpy"}, false), SearchOutcome::Completed);
    // One hit per window of a.exe plus the lower-case "keyspy" in b.exe, since letter case is
    // ignored.
    EXPECT_EQ(lists.programs, Lines(4, "Found KeySpy"));
    EXPECT_EQ(lists.files, (Lines{"c:\\a.exe", "c:\\a.exe", "c:\\a.exe", "c:\\b.exe"}));
    // With two files the last index is 1; each line appears once its file has been searched.
    EXPECT_EQ(lists.progress, (Lines{" 0 of 1 c:\\a.exe", " 1 of 1 c:\\b.exe"}));
}

struct WindowCase {
    const char* name;
    std::string bytes;
    bool superDetective;
    Lines programs;
    Lines files;
};

class OneWindowTest : public SearchRunTest, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(OneWindowTest, FindsWhatTheWindowHolds) {
    const WindowCase& c = GetParam();
    addFile("c:\\f.exe", c.bytes);
    search({"KeySpy", "LogMaster"}, c.superDetective);
    EXPECT_EQ(lists.programs, c.programs);
    EXPECT_EQ(lists.files, c.files);
}

// Upper-case wide form, matching the KeySpy signature in super-detective mode because case is
// ignored.
const std::string kWideKeySpy = WideForm("KEYSPY");

// Each file fits in one window: repeats of a signature there count once, but super-detective mode
// counts plain and wide forms as separate hits, and generic hits add only file lines.
INSTANTIATE_TEST_SUITE_P(
    Cases, OneWindowTest,
    ::testing::Values(
        WindowCase{"SeveralTimesInOneWindowCountsOnce",
                   "KeySpy KeySpy KEYSPY",
                   false,
                   {"Found KeySpy"},
                   {"c:\\f.exe"}},
        WindowCase{"LetterCaseIgnored",
                   "xx keyspy xx LOGMASTER",
                   false,
                   {"Found KeySpy", "Found LogMaster"},
                   {"c:\\f.exe", "c:\\f.exe"}},
        WindowCase{"WideAndPlainInSuperDetective",
                   "KeySpy " + kWideKeySpy,
                   true,
                   {"Found KeySpy", "Found KeySpy"},
                   {"c:\\f.exe", "c:\\f.exe"}},
        WindowCase{"WideAndPlainInPlainMode",
                   "KeySpy " + kWideKeySpy,
                   false,
                   {"Found KeySpy"},
                   {"c:\\f.exe"}},
        WindowCase{"WideOnlyNeedsSuperDetective", kWideKeySpy, false, {}, {}},
        WindowCase{
            "WatchdogGivesTwoGenericHits", "a WATCHDOG b", true, {}, {"c:\\f.exe", "c:\\f.exe"}},
        WindowCase{"GuardianGivesOne", "guardian", true, {}, {"c:\\f.exe"}},
        WindowCase{"GenericWordsOnlyInSuperDetective", "Watchdog", false, {}, {}},
        WindowCase{"GenericAfterSignatures",
                   "Watch LogMaster",
                   true,
                   {"Found LogMaster"},
                   {"c:\\f.exe", "c:\\f.exe"}},
        WindowCase{"EmptyFile", "", true, {}, {}}),
    [](const auto& info) { return info.param.name; });

TEST_F(SearchRunTest, PatternAcrossTheWindowBoundaryIsNotFound) {
    std::string bytes = filler(2 * kReadWindowSize);
    bytes.replace(kReadWindowSize - 3, 6, "KeySpy");  // bytes 32,765 to 32,770 (1-based)
    addFile("c:\\a.exe", bytes);
    search({"KeySpy"}, true);
    EXPECT_TRUE(lists.programs.empty());
    bytes.replace(kReadWindowSize + 10, 6, "KeySpy");
    // Re-adding the path changes the file's content; the scan list already holds it.
    files.addFile("c:\\a.exe", bytes);
    search({"KeySpy"}, true);
    EXPECT_EQ(lists.programs, Lines{"Found KeySpy"});
}

TEST_F(SearchRunTest, FileOfExactlyOneWindowGetsAnEmptySecondWindow) {
    std::string bytes = filler(kReadWindowSize);
    bytes.replace(0, 6, "KeySpy");
    addFile("c:\\a.exe", bytes);
    // The empty signature matches every window, even an empty one, so it shows which windows were
    // searched.
    search({"KeySpy", ""}, false);
    // The empty signature is found in both windows; KeySpy only in the first.
    EXPECT_EQ(lists.programs, (Lines{"Found KeySpy", "Found ", "Found "}));
    // One pass before the file, one per read window.
    EXPECT_EQ(lists.eventPasses, 3);
}

TEST_F(SearchRunTest, EmptySignatureIsFoundInEveryWindowTwiceInSuperDetective) {
    // One byte past a window gives two windows and the empty file one; each window yields two hits
    // for the empty signature here, so 2 × 2 + 2 = 6.
    addFile("c:\\a.exe", filler(kReadWindowSize + 1));
    addFile("c:\\empty.exe", "");
    search({""}, true);
    EXPECT_EQ(lists.programs, Lines(6, "Found "));
    EXPECT_EQ(lists.files, (Lines{"c:\\a.exe", "c:\\a.exe", "c:\\a.exe", "c:\\a.exe",
                                  "c:\\empty.exe", "c:\\empty.exe"}));
}

TEST_F(SearchRunTest, UnopenableFileIsSearchedAsOneEmptyWindowAndReported) {
    addFile("c:\\locked.exe", "KeySpy");
    // Re-adding the queued path gives it an open error without queuing it twice.
    files.addFile("c:\\locked.exe", "KeySpy").openError =
        std::make_error_code(std::errc::permission_denied);
    scanList.push_back("c:\\windows\\user.dat");  // names no file: nothing to report
    addFile("c:\\b.exe", "KeySpy");
    search({"KeySpy", ""}, false);
    // Both unopened files are searched as one empty window where the empty signature lists their
    // paths; b.exe gets a KeySpy hit and an empty-signature hit.
    EXPECT_EQ(lists.files,
              (Lines{"c:\\locked.exe", "c:\\windows\\user.dat", "c:\\b.exe", "c:\\b.exe"}));
    // A path naming no file is not reported as unsearched; only the locked file is.
    EXPECT_EQ(lists.notSearched, Lines{"c:\\locked.exe"});
    EXPECT_EQ(lists.progress.size(), 3u);
    EXPECT_EQ(files.openFiles(), 0);
}

TEST_F(SearchRunTest, ReadFailingPartWayEndsTheFileAndIsReported) {
    std::string bytes = filler(3 * kReadWindowSize);
    bytes.replace(2 * kReadWindowSize + 5, 6, "KeySpy");
    addFile("c:\\a.exe", bytes);
    // Reads fail 10 bytes into the second window, so the third window holding KeySpy is never
    // searched.
    files.addFile("c:\\a.exe", bytes).failAfter = kReadWindowSize + 10;
    search({"KeySpy"}, false);
    EXPECT_TRUE(lists.programs.empty());
    EXPECT_EQ(lists.notSearched, Lines{"c:\\a.exe"});
    // One pass before the file, one for each of the two window reads, the second of which fails.
    EXPECT_EQ(lists.eventPasses, 1 + 2);
}

TEST_F(SearchRunTest, StopIsNoticedRightAfterTheEventProcessingOfAWindow) {
    addFile("c:\\a.exe", "KeySpy");
    addFile("c:\\b.exe", "KeySpy");
    // Pass 1 is before a.exe, pass 2 the top of its only read window.
    lists.onEvents = [this](int pass) { lists.stopFlag = pass == 2; };
    // a.exe is abandoned mid-search, so neither a hit nor its progress line is reported.
    EXPECT_EQ(search({"KeySpy"}, false), SearchOutcome::Cancelled);
    EXPECT_TRUE(lists.programs.empty());
    EXPECT_TRUE(lists.progress.empty());
    EXPECT_EQ(files.openFiles(), 0);
}

// A stop that arrives while the last read window of a file is searched (here: raised by the
// window's own hit) lets the file finish; the next file is opened, and the stop is noticed at its
// first read window.
TEST_F(SearchRunTest, StopInTheLastWindowOfAFileTakesEffectAtTheNextFile) {
    addFile("c:\\a.exe", "KeySpy");
    addFile("c:\\b.exe", "KeySpy");
    struct StopOnFind : ResultsLists {
        void found(const SearchHit& hit) override {
            ResultsLists::found(hit);
            stopFlag = true;
        }
    } stopping;
    Matcher matcher({"KeySpy"});
    SearchRun run(files, matcher);
    EXPECT_EQ(run.run(scanList, false, stopping), SearchOutcome::Cancelled);
    EXPECT_EQ(stopping.programs, Lines{"Found KeySpy"});
    EXPECT_EQ(stopping.progress, Lines{" 0 of 1 c:\\a.exe"});  // a.exe finished and shown
    EXPECT_EQ(stopping.eventPasses, 4);  // before a, a's window, before b, b's first window
    EXPECT_EQ(files.opens(), 2);         // b.exe was opened ...
    EXPECT_EQ(files.openFiles(), 0);     // ... and closed again
}

TEST_F(SearchRunTest, SearchAfterAStopStartsFromTheFirstFile) {
    addFile("c:\\a.exe", "KeySpy");
    addFile("c:\\b.exe", "KeySpy");
    // The stop is requested before the run starts, so it cancels at once.
    lists.stopFlag = true;
    EXPECT_EQ(search({"KeySpy"}, false), SearchOutcome::Cancelled);
    // A fresh observer clears the stop; the new run lists both files from the first.
    lists = ResultsLists();
    EXPECT_EQ(search({"KeySpy"}, false), SearchOutcome::Completed);
    EXPECT_EQ(lists.files, (Lines{"c:\\a.exe", "c:\\b.exe"}));
}

TEST_F(SearchRunTest, EmptyScanListOpensNothing) {
    EXPECT_EQ(search({"KeySpy"}, true), SearchOutcome::Completed);
    EXPECT_EQ(files.opens(), 0);
    EXPECT_TRUE(lists.progress.empty());
}

// The same files cut into tiny windows: every hit that lies whole inside a window is found, and
// the window count follows the file size.
TEST_F(SearchRunTest, SmallWindowsFindWholeOccurrencesOnly) {
    addFile("c:\\a.exe", "KEYSPYxxkeyspy");  // windows of 7: "KEYSPYx", "xkeyspy"
    search({"keyspy"}, false, 7);
    EXPECT_EQ(lists.programs, Lines(2, "Found keyspy"));
    lists = ResultsLists();
    search({"keyspy"}, false, 5);  // "KEYSP", "Yxxke", "yspy": nothing whole
    EXPECT_TRUE(lists.programs.empty());
    // Fourteen bytes in windows of 5 take three reads; the short last one ends the file without an
    // empty fourth window, and only the second search's passes count since lists was reset.
    EXPECT_EQ(lists.eventPasses, 1 + 3);
}

}  // namespace
}  // namespace vorlin
