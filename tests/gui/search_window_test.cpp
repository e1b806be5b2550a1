// The search run in the main window: verdicts, progress, the cancelled end, and the note that
// keeps a verdict from calling files clean that could not be searched.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/UnsearchedNote.h"
#include "tests/gui/main_window_harness.h"
#include "tests/support/memory_file_system.h"

namespace vorlin::testing {
namespace {

// The clean verdict is also the start of the box text when files went unsearched; the note follows
// it after a "\r".
constexpr const char* kClean = "Your system is free of Spyware!";
constexpr const char* kInfected = "Your system contains Spyware.";

// A path together with the bytes that `place` stores for it on the in-memory drive.
struct SampleFile {
    std::string path;
    std::string bytes;
};

class SearchWindowTest : public ::testing::Test {
  protected:
    // `drive` is declared before `h`, so it is built first and is ready when the harness takes it.
    // Every test searches for SpyOne and SpyTwo unless it sets other signatures.
    SearchWindowTest() : h(drive) { h.setSignatures({"SpyOne", "SpyTwo"}); }

    // Clears List1 first, so each case in a loop scans only its own files. Files already added to
    // `drive` stay there, but they are no longer on the scan list.
    void place(const std::vector<SampleFile>& files) {
        PathList& list = h.window.lists().List1;
        list.clear();
        for (const SampleFile& file : files) {
            drive.addFile(file.path, file.bytes);
            list.push_back(file.path);
        }
    }
    // Runs a search to its end and gives the one box it showed.
    ShownMessage search() {
        // Counts the boxes before the click, so the check demands exactly one new box per run. If
        // no box was ever shown, an empty ShownMessage is returned, so the test fails on its
        // comparisons instead of calling back() on an empty list.
        const std::size_t before = h.messages.shown().size();
        h.form.Command1->click();
        EXPECT_EQ(h.messages.shown().size(), before + 1);
        return h.messages.shown().empty() ? ShownMessage{} : h.messages.shown().back();
    }

    MemoryFileSystem drive;
    MainWindowHarness h;
};

// `superDetective` sets Check1. The last two fields are the expected contents of the result lists,
// in the order they are filled.
struct VerdictCase {
    const char* name;
    std::vector<SampleFile> files;
    bool superDetective;
    const char* verdict;
    MessageIcon icon;
    std::vector<std::string> programsFound;
    std::vector<std::string> associatedFiles;
};

TEST_F(SearchWindowTest, VerdictFollowsTheLists) {
    // c.exe holds "spyone" in lower case and is still reported as SpyOne, after a.exe's SpyTwo.
    // "Guardian" alone lists the file with no program line, and only with Super-Detective on. The
    // wide case is built with an explicit length of 12 because its embedded NUL bytes would end a
    // plain C string.
    const VerdictCase cases[] = {
        {"nothing found",
         {{"c:\\a.exe", "MZ plain"}},
         false,
         kClean,
         MessageIcon::Information,
         {},
         {}},
        {"empty scan list", {}, false, kClean, MessageIcon::Information, {}, {}},
        {"signatures found",
         {{"c:\\a.exe", "..SpyTwo.."}, {"c:\\b.exe", "clean"}, {"c:\\c.exe", "spyone"}},
         false,
         kInfected,
         MessageIcon::Critical,
         {"Found SpyTwo", "Found SpyOne"},
         {"c:\\a.exe", "c:\\c.exe"}},
        {"generic word only",
         {{"c:\\a.exe", "a Guardian"}},
         true,
         kInfected,
         MessageIcon::Critical,
         {},
         {"c:\\a.exe"}},
        {"generic word without Super-Detective",
         {{"c:\\a.exe", "a Guardian"}},
         false,
         kClean,
         MessageIcon::Information,
         {},
         {}},
        {"wide form in Super-Detective mode",
         {{"c:\\a.exe", std::string("S\0p\0y\0O\0n\0e\0", 12)}},
         true,
         kInfected,
         MessageIcon::Critical,
         {"Found SpyOne"},
         {"c:\\a.exe"}},
    };
    // All cases share one fixture. The exact list comparisons therefore also require each run to
    // start from empty result lists.
    for (const VerdictCase& c : cases) {
        SCOPED_TRACE(c.name);
        place(c.files);
        h.form.Check1->setChecked(c.superDetective);
        const ShownMessage box = search();
        EXPECT_EQ(box.text, c.verdict);
        EXPECT_EQ(box.icon, c.icon);
        EXPECT_EQ(box.buttons, MessageButtons::Ok);
        EXPECT_EQ(box.title, "vorlin");
        EXPECT_EQ(h.programsFound(), c.programsFound);
        EXPECT_EQ(h.associatedFiles(), c.associatedFiles);
        // No searched file may be left open once the verdict is shown.
        EXPECT_EQ(h.files.openReadFiles(), 0);
    }
}

TEST_F(SearchWindowTest, ProgressShowsEachFileAfterItWasSearched) {
    place({{"c:\\a.exe", "one"}, {"c:\\b.exe", "two"}});
    std::vector<std::string> progress;
    std::vector<std::string> fileBox;
    // The hook runs at every event-processing point of the search and records the progress label
    // and the file box at that moment.
    h.events.setHook([&] {
        progress.push_back(h.form.label2->text().toStdString());
        fileBox.push_back(h.form.Text1->text().toStdString());
    });
    search();
    // Two event points per file: before it opens and at its one read window.
    EXPECT_EQ(progress, (std::vector<std::string>{"", "", " 0 of 1", " 0 of 1"}));
    // At the first point nothing has been searched, so the file box still shows its prompt. The
    // third point comes after a.exe, and the label reads " 0 of 1": the zero-based index of the
    // file against the last index. With two files it ends at " 1 of 1".
    EXPECT_EQ(fileBox[0], "Nothing yet, Click Search to begin investigating!");
    EXPECT_EQ(fileBox[2], "c:\\a.exe");
    EXPECT_EQ(h.form.label2->text(), " 1 of 1");
    EXPECT_EQ(h.form.Text1->text(), "c:\\b.exe");
}

// With no files there is no event point at all, and the label keeps whatever it showed before.
TEST_F(SearchWindowTest, EmptyScanListKeepsTheProgressDisplay) {
    place({});
    h.form.label2->setText(" 4 of 9");
    EXPECT_EQ(search().text, kClean);
    EXPECT_EQ(h.form.label2->text(), " 4 of 9");
    EXPECT_EQ(h.events.calls(), 0);
}

// The hook clicks Stop only once Text1 shows a.exe, which happens after a.exe was searched. SpyOne
// is therefore recorded, but b.exe is never finished.
TEST_F(SearchWindowTest, StopEndsTheSearchWithoutABox) {
    place({{"c:\\a.exe", "SpyOne"}, {"c:\\b.exe", "SpyTwo"}});
    h.events.setHook([&] {
        if (h.form.Text1->text() == "c:\\a.exe") {
            h.form.Command3->click();
        }
    });
    h.form.Command1->click();
    EXPECT_TRUE(h.messages.shown().empty());
    EXPECT_EQ(h.form.Text1->text(), "Search cancelled.");
    EXPECT_EQ(h.form.label2->text(), "Idle");
    // The stop request is cleared at the end, so it cannot cut short the next run.
    EXPECT_EQ(h.search.StopFlag, 0);
    EXPECT_EQ(h.programsFound(), std::vector<std::string>{"Found SpyOne"});
    EXPECT_EQ(h.files.openReadFiles(), 0) << "the file being read is closed";
}

// The stopped run left "Found SpyOne" in the list; the expected lists hold it once, so a new run
// must clear the old entries.
TEST_F(SearchWindowTest, SearchAfterAStopStartsOverWithEmptyLists) {
    place({{"c:\\a.exe", "SpyOne"}, {"c:\\b.exe", "SpyTwo"}});
    h.events.setHook([&] {
        if (h.form.Text1->text() == "c:\\a.exe") {
            h.form.Command3->click();
        }
    });
    h.form.Command1->click();
    // Removes the stopping hook so the second run goes to its end.
    h.events.setHook({});
    EXPECT_EQ(search().text, kInfected);
    EXPECT_EQ(h.programsFound(), (std::vector<std::string>{"Found SpyOne", "Found SpyTwo"}));
    EXPECT_EQ(h.associatedFiles(), (std::vector<std::string>{"c:\\a.exe", "c:\\b.exe"}));
}

// The byte 0xE9 is not valid UTF-8. The list keeps the raw bytes, while List2 and Text1 show them
// as Latin-1 "é".
TEST_F(SearchWindowTest, OddPathBytesAreKeptInTheList) {
    const std::string latin1Path = "c:\\caf\xe9.exe";
    place({{latin1Path, "SpyOne"}});
    search();
    ASSERT_EQ(h.associatedFiles(), std::vector<std::string>{latin1Path});
    EXPECT_EQ(h.form.List2->item(0)->text(), QString::fromUtf8("c:\\caf\u00e9.exe"));
    EXPECT_EQ(h.form.Text1->text(), QString::fromUtf8("c:\\caf\u00e9.exe"));
}

TEST_F(SearchWindowTest, VerdictCountsFilesThatCouldNotBeSearched) {
    place({{"c:\\a.exe", "SpyOne"}, {"c:\\locked.exe", "x"}, {"c:\\broken.exe", "y"}});
    h.files.failOpenRead("c:\\locked.exe");
    const ShownMessage one = search();
    EXPECT_EQ(one.text,
              std::string(kInfected) + "\rThe file c:\\locked.exe could not be searched.");
    EXPECT_EQ(one.icon, MessageIcon::Critical);

    h.files.failReadAfter("c:\\broken.exe", 0);
    EXPECT_EQ(search().text,
              std::string(kInfected) + "\r2 files could not be searched, such as c:\\locked.exe.");
    EXPECT_EQ(h.programsFound(), std::vector<std::string>{"Found SpyOne"});
}

// A clean verdict with a note keeps the Information icon; the note does not turn it into Critical.
TEST_F(SearchWindowTest, CleanVerdictKeepsItsIconWithTheNote) {
    place({{"c:\\a.exe", "clean"}});
    h.files.failOpenRead("c:\\a.exe");
    const ShownMessage box = search();
    EXPECT_EQ(box.text, std::string(kClean) + "\rThe file c:\\a.exe could not be searched.");
    EXPECT_EQ(box.icon, MessageIcon::Information);
}

// The harness reports two unlisted folders and names the first. When both kinds of gap occur, the
// parts are joined with ", and".
TEST_F(SearchWindowTest, VerdictCountsFoldersThatCouldNotBeListed) {
    place({{"c:\\a.exe", "clean"}, {"c:\\locked.exe", "x"}});
    h.unlisted.count = 2;
    h.unlisted.first = {"c:\\private\\", "c:\\other\\"};
    EXPECT_EQ(search().text,
              std::string(kClean) + "\r2 folders could not be listed, such as c:\\private\\.");

    h.files.failOpenRead("c:\\locked.exe");
    EXPECT_EQ(search().text,
              std::string(kClean) +
                  "\rThe file c:\\locked.exe could not be searched, and 2 folders could not be "
                  "listed, such as c:\\private\\.");
}

// These two paths are on the scan list but not on the drive, and they add no note.
TEST_F(SearchWindowTest, MissingRegistryFilesAreNoGap) {
    place({{"c:\\a.exe", "clean"}});
    PathList& list = h.window.lists().List1;
    list.push_back("c:\\windows\\system.dat");
    list.push_back("c:\\windows\\user.dat");
    EXPECT_EQ(search().text, kClean);
}

// A cancelled run shows no box, so even the failed locked.exe is never reported.
TEST_F(SearchWindowTest, CancelledEndSaysNothingOfGaps) {
    place({{"c:\\locked.exe", "x"}, {"c:\\b.exe", "y"}});
    h.files.failOpenRead("c:\\locked.exe");
    h.events.setHook([&] {
        if (h.form.Text1->text() == "c:\\locked.exe") {
            h.form.Command3->click();
        }
    });
    h.form.Command1->click();
    EXPECT_TRUE(h.messages.shown().empty());
    EXPECT_EQ(h.form.Text1->text(), "Search cancelled.");
}

// 32767 is the largest signed 16-bit value; ten more files prove that the lists are not capped
// there. The last index is 32776.
TEST_F(SearchWindowTest, ListsTakeMoreEntriesThanSixteenBitsCount) {
    // An empty signature is found in every read window: one entry per file in each list.
    constexpr int kFiles = 32767 + 10;
    h.setSignatures({""});
    PathList& list = h.window.lists().List1;
    list.clear();
    for (int i = 0; i < kFiles; ++i) {
        list.push_back("c:\\f" + std::to_string(i) + ".exe");
    }
    EXPECT_EQ(search().text, kInfected);
    EXPECT_EQ(h.form.list3->count(), kFiles);
    EXPECT_EQ(h.form.List2->count(), kFiles);
    EXPECT_EQ(h.associatedFiles().back(), "c:\\f32776.exe");
}

// A count of 1 names the item with "The file" or "the folder". Larger counts give the number and
// "such as" the first path. Two zero counts give an empty note.
TEST(UnsearchedNoteTest, CountsAndNamesOneOfEach) {
    struct Case {
        Unsearched files, folders;
        const char* note;
    };
    const Case cases[] = {
        {{0, ""}, {0, ""}, ""},
        {{1, "c:\\a.exe"}, {0, ""}, "The file c:\\a.exe could not be searched."},
        {{3, "c:\\a.exe"}, {0, ""}, "3 files could not be searched, such as c:\\a.exe."},
        {{0, ""}, {1, "c:\\d\\"}, "The folder c:\\d\\ could not be listed."},
        {{0, ""}, {2, "c:\\d\\"}, "2 folders could not be listed, such as c:\\d\\."},
        {{2, "c:\\a.exe"},
         {1, "c:\\d\\"},
         "2 files could not be searched, such as c:\\a.exe, and the folder c:\\d\\ could not be "
         "listed."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(unsearchedNote(c.files, c.folders), c.note);
    }
}

}  // namespace
}  // namespace vorlin::testing
