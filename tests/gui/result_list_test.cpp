// The results lists with thousands of entries: every entry in the order found, laid out one under
// the other, scrolling as far as the widest entry wherever it stands, and the whole list shown at
// each of the search's event points.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <string>
#include <vector>

#include "tests/gui/main_window_harness.h"
#include "tests/support/memory_file_system.h"

namespace vorlin::testing {
namespace {

class ResultListTest : public ::testing::Test {
  protected:
    ResultListTest() : h(drive) {
        h.setSignatures({"SpyOne", "SpyTwo"});
        h.window.show();
    }

    // `count` files; file i holds SpyOne, and every third one SpyTwo as well.
    std::vector<std::string> placeFiles(int count) {
        std::vector<std::string> paths;
        PathList& list = h.window.lists().List1;
        for (int i = 0; i < count; ++i) {
            const std::string path =
                "c:\\dir" + std::to_string(i % 7) + "\\f" + std::to_string(i) + ".exe";
            drive.addFile(path, i % 3 == 0 ? "..SpyOne..SpyTwo.." : "..SpyOne..");
            list.push_back(path);
            paths.push_back(path);
        }
        return paths;
    }

    MemoryFileSystem drive;
    MainWindowHarness h;
};

TEST_F(ResultListTest, ThousandsOfEntriesStandInTheOrderFoundOneUnderTheOther) {
    const std::vector<std::string> paths = placeFiles(3000);
    h.form.Command1->click();

    std::vector<std::string> programs;
    std::vector<std::string> files;
    for (int i = 0; i < 3000; ++i) {
        programs.push_back("Found SpyOne");
        files.push_back(paths[i]);
        if (i % 3 == 0) {
            programs.push_back("Found SpyTwo");
            files.push_back(paths[i]);
        }
    }
    EXPECT_EQ(h.programsFound(), programs);
    EXPECT_EQ(h.associatedFiles(), files);

    QApplication::processEvents();
    for (QListWidget* list : {h.form.list3, h.form.List2}) {
        SCOPED_TRACE(list->objectName().toStdString());
        const int height = list->visualRect(list->model()->index(0, 0)).height();
        ASSERT_GT(height, 0);
        for (int row : {1, 2, 999, list->count() - 1}) {
            EXPECT_EQ(list->visualRect(list->model()->index(row, 0)).top(), row * height)
                << "row " << row;
        }
        list->scrollToBottom();
        EXPECT_TRUE(list->viewport()->rect().contains(
            list->visualRect(list->model()->index(list->count() - 1, 0))));
    }
}

// The horizontal scroll range of a results list against a list that measures each entry by
// itself, of the same size, font and entries.
struct WidthCase {
    const char* name;
    std::vector<std::string> entries;
    int removeRow;  // -1: none
};

TEST_F(ResultListTest, ScrollsAsFarAsTheWidestEntryWhereverItStands) {
    const std::string longPath =
        "c:\\program files\\a rather long folder name\\and another "
        "one below it\\spy.exe";
    const std::string mid = "c:\\windows\\system\\medium length name.dll";
    const WidthCase cases[] = {
        {"widest first", {longPath, "c:\\a.exe", "c:\\b.exe"}, -1},
        {"widest in the middle", {"c:\\a.exe", longPath, "c:\\b.exe"}, -1},
        {"widest last", {"c:\\a.exe", "c:\\b.exe", longPath}, -1},
        {"widest removed", {"c:\\a.exe", longPath, mid, "c:\\b.exe"}, 1},
        {"last removed", {"c:\\a.exe", mid, longPath}, 2},
        {"all short", {"c:\\a.exe", "c:\\b.exe"}, -1},
        {"same entry many times", {mid, mid, mid, mid, mid, mid, mid, mid, mid, mid}, -1},
    };
    QListWidget reference;
    reference.setFont(h.form.List2->font());
    reference.setFixedSize(h.form.List2->size());
    reference.show();
    for (const WidthCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A first, wider filling shows that emptying the list forgets its width.
        h.setAssociatedFiles({longPath + longPath});
        QApplication::processEvents();
        h.form.List2->clear();
        reference.clear();
        for (const std::string& entry : c.entries) {
            appendEntry(h.form.List2, entry);
            appendEntry(&reference, entry);
        }
        QApplication::processEvents();
        if (c.removeRow >= 0) {
            delete h.form.List2->takeItem(c.removeRow);
            delete reference.takeItem(c.removeRow);
            QApplication::processEvents();
        }
        EXPECT_EQ(h.form.List2->horizontalScrollBar()->maximum(),
                  reference.horizontalScrollBar()->maximum());
        EXPECT_EQ(h.form.List2->verticalScrollBar()->maximum(),
                  reference.verticalScrollBar()->maximum());
    }
}

// A file name may hold a line break; standing first, it must not make every entry taller.
TEST_F(ResultListTest, AnEntryWithALineBreakLeavesTheOthersOneLineHigh) {
    h.setAssociatedFiles({"c:\\a.exe", "c:\\b.exe"});
    QApplication::processEvents();
    const int oneLine = h.form.List2->visualRect(h.form.List2->model()->index(1, 0)).top();
    ASSERT_GT(oneLine, 0);
    h.setAssociatedFiles({"c:\\two\nlines.exe", "c:\\a.exe", "c:\\b.exe"});
    QApplication::processEvents();
    EXPECT_EQ(h.form.List2->visualRect(h.form.List2->model()->index(2, 0)).top(), 2 * oneLine);
}

// At each event point the progress shows the file before and the lists, once laid out, show
// every entry found so far.
TEST_F(ResultListTest, EachEventPointShowsTheProgressAndEveryEntrySoFar) {
    const std::vector<std::string> paths = placeFiles(400);
    struct Seen {
        QString progress;
        QString file;
        int entries;
        bool lastEntryLaidOut;
    };
    std::vector<Seen> seen;
    h.events.setHook([&] {
        QApplication::processEvents();
        QListWidget* list = h.form.List2;
        const QRect last = list->visualRect(list->model()->index(list->count() - 1, 0));
        const int height = list->visualRect(list->model()->index(0, 0)).height();
        seen.push_back(
            {h.form.label2->text(), h.form.Text1->text(), list->count(),
             list->count() == 0 || last.top() == (list->count() - 1) * height -
                                                     list->verticalScrollBar()->value() * height});
    });
    h.form.Command1->click();

    // Each file of these small files has two event points: before it is opened and at its one
    // read window.
    ASSERT_EQ(seen.size(), 2 * paths.size());
    int expectedEntries = 0;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE("file " + std::to_string(i));
        for (std::size_t point : {2 * i, 2 * i + 1}) {
            EXPECT_EQ(seen[point].entries, expectedEntries);
            EXPECT_TRUE(seen[point].lastEntryLaidOut);
            if (i > 0) {
                EXPECT_EQ(seen[point].progress.toStdString(),
                          " " + std::to_string(i - 1) + " of " + std::to_string(paths.size() - 1));
                EXPECT_EQ(seen[point].file.toStdString(), paths[i - 1]);
            }
        }
        expectedEntries += i % 3 == 0 ? 2 : 1;
    }
}

// A pump that leaves passes out: each pass that runs shows the progress of the last file searched
// before it, and the end shows the last file's, whether or not a pass ran after it.
TEST_F(ResultListTest, PassesThatRunAndTheEndShowTheLatestProgress) {
    const std::vector<std::string> paths = placeFiles(10);
    const std::string last = " 9 of 9";
    for (int runEvery : {1, 3, 1000}) {
        SCOPED_TRACE("a pass runs every " + std::to_string(runEvery) + " calls");
        h.events.setRunEvery(runEvery);
        h.form.Text1->setText("before");
        h.form.label2->setText("before");
        const int firstCall = h.events.calls();
        std::vector<std::pair<int, std::string>> shown;  // call, then label2 and Text1
        h.events.setHook([&] {
            shown.emplace_back(
                h.events.calls() - 1 - firstCall,
                h.form.label2->text().toStdString() + "|" + h.form.Text1->text().toStdString());
        });
        h.form.Command1->click();

        // Every pass runs, or every third: each file's progress is seen at some pass.
        if (runEvery < 4) {
            ASSERT_EQ(shown.size(), (2 * paths.size() + runEvery - 1) / runEvery);
        }
        for (const auto& [call, texts] : shown) {
            // Calls 2i and 2i + 1 are the points before file i and at its one read window.
            const int searched = call / 2 - 1;
            EXPECT_EQ(texts, searched < 0 ? "before|before"
                                          : " " + std::to_string(searched) + " of 9|" +
                                                paths[static_cast<std::size_t>(searched)])
                << "call " << call;
        }
        EXPECT_EQ(h.form.label2->text().toStdString(), last);
        EXPECT_EQ(h.form.Text1->text().toStdString(), paths.back());
    }
}

}  // namespace
}  // namespace vorlin::testing
