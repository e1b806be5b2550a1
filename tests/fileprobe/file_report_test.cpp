/*
 * Tests reportOnFile, which reads a file once through a file system in read windows of
 * kReadWindowSize bytes, or of a size given as a fourth argument. Each window is matched on its
 * own against the Matcher's signatures and Super-Detective's generic words. The FileReport holds
 * the size, whether the file could be opened, a problem text, one row per hit with its display
 * name, 1-based window number and kind, and an explanation. The explanation names the program of
 * the last signature row, falls back to the unknown-program sentence when only generic words hit,
 * and is empty for a file that cannot be opened. readProblemText and sizeText, the words for
 * errors and sizes, are checked too.
 */
#include "tools/fileprobe/printing/file_report.h"

#include <gtest/gtest.h>

#include "engine/limits.h"
#include "engine/window_search.h"
#include "tests/support/failing_scanner.h"
#include "tests/support/memory_file_system.h"
#include "tools/fileprobe/searching/read_problem.h"

namespace vorlin::fileprobe {
namespace {

constexpr const char* kPath = "c:\\suspect.exe";
constexpr const char* kUnknown = "This file is possibly part of an unknown program.";
constexpr const char* kNothing = "Nothing was found in this file.";

// A file of two read windows and a little, with texts placed at given offsets.
std::string twoWindowFile(std::initializer_list<std::pair<std::size_t, std::string>> texts) {
    // The extra 100 bytes make a short third window, so a hit placed at kReadWindowSize * 2 + 3 is
    // reported in window 3.
    std::string bytes(kReadWindowSize * 2 + 100, '.');
    for (const auto& [offset, text] : texts) {
        // replace overwrites as many bytes as it inserts, so the size stays kReadWindowSize * 2 +
        // 100; each offset plus its text must fit inside that.
        bytes.replace(offset, text.size(), text);
    }
    return bytes;
}

class FileReportTest : public ::testing::Test {
  protected:
    FileReport report(const std::string& bytes) {
        files.addFile(kPath, bytes);
        return reportOnFile(files, matcher, kPath);
    }
    vorlin::testing::MemoryFileSystem files;
    // The last of the three signatures holds a tab, so the tests see how a control character is
    // shown.
    Matcher matcher{{"KeyHarvest Pro", "SilentLedger", "Tab\there"}};
};

TEST_F(FileReportTest, ListsEveryHitWithItsWindowAndWidthInReadingOrder) {
    // Lowercase, uppercase and 16-bit forms all match: offsets 10 and 100 fall in window 1,
    // kReadWindowSize + 7 in window 2 and kReadWindowSize * 2 + 3 in window 3.
    const FileReport r = report(twoWindowFile({{10, "silentledger"},
                                               {100, WideForm("KeyHarvest Pro")},
                                               {kReadWindowSize + 7, "KEYHARVEST PRO"},
                                               {kReadWindowSize * 2 + 3, "Tab\there"}}));
    ASSERT_TRUE(r.readable);
    EXPECT_EQ(r.problem, "");
    EXPECT_EQ(r.size, kReadWindowSize * 2 + 100);
    // In window 1 the KeyHarvest Pro row at offset 100 comes before the SilentLedger row at offset
    // 10, so rows within a window do not follow byte offsets; the tab appears in shell quoting in
    // a row but as \t in the explanation.
    const std::vector<ReportRow> expected = {
        {"KeyHarvest Pro", 1, "16-bit text"},
        {"SilentLedger", 1, "8-bit text"},
        {"KeyHarvest Pro", 2, "8-bit text"},
        {"'Tab'$'\\t''here'", 3, "8-bit text"},
    };
    EXPECT_EQ(r.rows, expected);
    EXPECT_EQ(r.explanation, "File determined to be part of Tab\\there.");
}

TEST_F(FileReportTest, TwoProgramsTheLastHitNamesTheProgramAsTheExplainCommandDoes) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* explanation;
    };
    const Case cases[] = {
        // Within one window the signature further down the list wins, wherever it stands.
        {"SameWindow", "SilentLedger........KeyHarvest Pro",
         "File determined to be part of SilentLedger."},
        // A hit in a later window wins over one higher up in the list.
        {"LaterWindow",
         twoWindowFile({{5, "SilentLedger"}, {kReadWindowSize + 5, "keyharvest pro"}}),
         "File determined to be part of KeyHarvest Pro."},
        {"WideOnly", WideForm("silentledger") + WideForm("KeyHarvest Pro"),
         "File determined to be part of SilentLedger."},
        {"Nothing", "a clean file", kNothing},
        {"Empty", "", kNothing},
    };
    // WideOnly follows the list order as well: both hits are 16-bit and in one window, and
    // SilentLedger stands later in the list.
    for (const Case& c : cases) {
        EXPECT_EQ(report(c.bytes).explanation, c.explanation) << c.name;
    }
}

// A file flagged by Super-Detective's generic words alone lists them; they name no program.
TEST_F(FileReportTest, GenericWordsAreListedAndNameNoProgram) {
    // One uppercase "WATCHDOG" gives two generic-word rows, Watch and Watchdog, and with no
    // signature the explanation is the unknown-program sentence.
    const FileReport onlyWords = report("..the WATCHDOG service..");
    EXPECT_EQ(onlyWords.rows, (std::vector<ReportRow>{{"Watch", 1, "generic word"},
                                                      {"Watchdog", 1, "generic word"}}));
    EXPECT_EQ(onlyWords.explanation, kUnknown);
    // A generic word in a later window does not take the explanation from a signature, since only
    // signature rows name a program.
    const FileReport both =
        report(twoWindowFile({{10, "SilentLedger"}, {kReadWindowSize + 5, "guardian"}}));
    EXPECT_EQ(both.rows, (std::vector<ReportRow>{{"SilentLedger", 1, "8-bit text"},
                                                 {"Guardian", 2, "generic word"}}));
    EXPECT_EQ(both.explanation, "File determined to be part of SilentLedger.");
}

TEST_F(FileReportTest, ASignatureStraddlingTwoWindowsIsNotFound) {
    std::string bytes(kReadWindowSize + 50, '.');
    // The 12-byte name starts 4 bytes before the first window ends, leaving 4 bytes in window 1
    // and 8 in window 2, so neither window holds the whole name.
    bytes.replace(kReadWindowSize - 4, 12, "SilentLedger");
    const FileReport r = report(bytes);
    EXPECT_TRUE(r.rows.empty());
    EXPECT_EQ(r.explanation, kNothing);
}

// The verdict line: nothing found is said plainly; the unknown-program sentence is for a file
// that only generic words flag.
TEST_F(FileReportTest, TheVerdictSaysWhatWasFound) {
    // Two signatures in one window name the later-listed SilentLedger, a file with only a generic
    // word gets the unknown-program sentence, and an unopenable file gets no rows and an empty
    // explanation.
    const struct {
        const char* name;
        std::string bytes;
        std::error_code openError;
        bool readable;
        std::size_t rows;
        const char* explanation;
    } cases[] = {
        {"Clean", "an ordinary program", {}, true, 0, kNothing},
        {"OneSignature",
         "..SilentLedger..",
         {},
         true,
         1,
         "File determined to be part of SilentLedger."},
        {"SeveralSignatures",
         "KeyHarvest Pro, SilentLedger",
         {},
         true,
         2,
         "File determined to be part of SilentLedger."},
        {"GenericWordsOnly", "a Guardian", {}, true, 1, kUnknown},
        {"Empty", "", {}, true, 0, kNothing},
        {"Unreadable", "SilentLedger", std::make_error_code(std::errc::permission_denied), false, 0,
         ""},
    };
    for (const auto& c : cases) {
        vorlin::testing::MemoryFileSystem own;
        own.addFile(kPath, c.bytes).openError = c.openError;
        const FileReport r = reportOnFile(own, matcher, kPath);
        EXPECT_EQ(r.readable, c.readable) << c.name;
        EXPECT_EQ(r.rows.size(), c.rows) << c.name;
        EXPECT_EQ(r.explanation, c.explanation) << c.name;
    }
    // Nothing found before reading failed: only the part read is vouched for.
    files.addFile(kPath, std::string(kReadWindowSize * 2, '.')).failAfter = kReadWindowSize + 10;
    // The first window is read whole and 10 bytes of the second are read before the failure, so
    // the verdict is limited to the part read.
    const FileReport partial = reportOnFile(files, matcher, kPath);
    EXPECT_TRUE(partial.rows.empty());
    EXPECT_EQ(partial.explanation,
              "Nothing was found in the part of this file that could be read.");
}

// An unopenable file has readable false and the error code's message as its problem, even though
// its bytes hold a signature.
TEST_F(FileReportTest, UnopenableFileIsUnreadableNotUnknown) {
    files.addFile(kPath, "KeyHarvest Pro").openError =
        std::make_error_code(std::errc::permission_denied);
    const FileReport r = reportOnFile(files, matcher, kPath);
    EXPECT_FALSE(r.readable);
    EXPECT_EQ(r.problem, std::make_error_code(std::errc::permission_denied).message());
    EXPECT_TRUE(r.rows.empty());
    EXPECT_EQ(r.explanation, "");
}

TEST_F(FileReportTest, ReadFailingPartWayKeepsWhatWasFoundAndSaysSo) {
    std::string bytes = twoWindowFile({{5, "SilentLedger"}, {kReadWindowSize + 5, "Tab\there"}});
    // Failing 10 bytes into window 2 cuts off the 8-byte tab signature at kReadWindowSize + 5,
    // which would end at kReadWindowSize + 13. The SilentLedger hit in window 1 is kept, readable
    // stays true and problem is set.
    files.addFile(kPath, bytes).failAfter = kReadWindowSize + 10;
    const FileReport r = reportOnFile(files, matcher, kPath);
    ASSERT_TRUE(r.readable);
    EXPECT_NE(r.problem, "");
    ASSERT_FALSE(r.rows.empty());
    EXPECT_EQ(r.rows.front(), (ReportRow{"SilentLedger", 1, "8-bit text"}));
}

// The rows and the explanation come from one read: a file that changed between two reads could
// otherwise be named after a program its rows do not show.
TEST_F(FileReportTest, ReadsTheFileOnce) {
    // One open serves both the rows and the explanation, and no file is left open afterwards.
    report("SilentLedger " + WideForm("KeyHarvest Pro"));
    EXPECT_EQ(files.opens(), 1);
    EXPECT_EQ(files.openFiles(), 0);
}

// Windows of 16 bytes: rows carry their window numbers, names cut by an edge are missing, and the
// explanation follows the last row.
TEST_F(FileReportTest, SmallWindowsNumberTheRowsAndNameTheLastHit) {
    // With 16-byte windows, "SilentLedger...." fills window 1 exactly. In CutByTheEdge, KeyHarvest
    // Pro runs from byte 20 to 33, across the edge at 32. The 16-bit form of the 12-letter name is
    // longer than one window.
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<ReportRow> rows;
        const char* explanation;
    };
    const Case cases[] = {
        {"OnePerWindow",
         "SilentLedger....KeyHarvest Pro..",
         {{"SilentLedger", 1, "8-bit text"}, {"KeyHarvest Pro", 2, "8-bit text"}},
         "File determined to be part of KeyHarvest Pro."},
        {"CutByTheEdge",
         "SilentLedger........KeyHarvest Pro",
         {{"SilentLedger", 1, "8-bit text"}},
         "File determined to be part of SilentLedger."},
        {"WideTooLongForAWindow", WideForm("SilentLedger"), {}, kNothing},
        {"Nothing", "................", {}, kNothing},
    };
    for (const Case& c : cases) {
        files.addFile(kPath, c.bytes);
        const FileReport r = reportOnFile(files, matcher, kPath, 16);
        EXPECT_EQ(r.rows, c.rows) << c.name;
        EXPECT_EQ(r.explanation, c.explanation) << c.name;
    }
}

// The searcher's own cases are in the engine's file_searcher_test; here the words for its errors.
TEST(ReadProblemText, ScanFailureIsAProblemInWords) {
    // scanFailure turns the failing scanner's out-of-memory code into an error that
    // readProblemText puts in words, and not_supported reads as "not a regular file".
    EXPECT_EQ(readProblemText(scanFailure(vorlin::testing::FailingScanner::kOutOfMemory)),
              "the pattern matcher ran out of memory");
    EXPECT_EQ(readProblemText(std::make_error_code(std::errc::not_supported)),
              "not a regular file");
}

TEST(SizeText, GroupsThousands) {
    // One byte takes the singular, and digits are grouped by threes with commas, as in 32,767.
    EXPECT_EQ(sizeText(0), "0 bytes");
    EXPECT_EQ(sizeText(1), "1 byte");
    EXPECT_EQ(sizeText(999), "999 bytes");
    EXPECT_EQ(sizeText(32767), "32,767 bytes");
    EXPECT_EQ(sizeText(1234567890), "1,234,567,890 bytes");
}

}  // namespace
}  // namespace vorlin::fileprobe
