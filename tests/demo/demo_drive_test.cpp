// The demo drive generator: the prefix layout Vorlin's drive list expects, resetting an old demo
// prefix, refusing other folders, and the check that keeps the samples in step with Vorlin.dat.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "demo/demo_check.h"
#include "demo/demo_drive.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using vorlin::demo::DemoFile;
using vorlin::demo::SampleKind;
using vorlin::testing::readHostFile;

// Each test gets its own temporary folder; prefix_ names a folder inside it that does not exist
// yet, so writeDemoPrefix has to create it unless a test makes it first.
class DemoDriveTest : public ::testing::Test {
  protected:
    // folder_ must stay declared before root_ and prefix_: members are initialised in declaration
    // order, and root_ reads folder_.path().
    vorlin::testing::TempFolder folder_{"vorlin-demo"};
    fs::path root_ = folder_.path();
    fs::path prefix_ = root_ / "prefix";
};

TEST_F(DemoDriveTest, WritesAWineStylePrefixWithEveryFile) {
    // An empty string is success; any other result is the error text, as the refusal test shows.
    ASSERT_EQ(vorlin::demo::writeDemoPrefix(prefix_), "");

    // The link targets are compared exactly with "../drive_c" and "../drive_d", so an absolute
    // target fails even if it resolves. is_directory follows the link, which proves it resolves.
    for (const auto& [letter, folder] : {std::pair{"c:", "drive_c"}, std::pair{"d:", "drive_d"}}) {
        const fs::path link = prefix_ / "dosdevices" / letter;
        ASSERT_TRUE(fs::is_symlink(link)) << letter;
        EXPECT_EQ(fs::read_symlink(link), fs::path("..") / folder);
        EXPECT_TRUE(fs::is_directory(link)) << "the link must resolve";
    }
    const fs::path desktop = prefix_ / "drive_c/windows/desktop";
    ASSERT_TRUE(fs::is_directory(desktop));
    // The desktop must exist and start empty; the reset test below depends on this to spot a stale
    // report.
    EXPECT_TRUE(fs::is_empty(desktop));
    for (const char* name : {"win.com", "regedit.exe", "notepad.exe", "user.dat", "system.dat"}) {
        EXPECT_TRUE(fs::is_regular_file(prefix_ / "drive_c/windows" / name)) << name;
    }
    // Every sample is written byte for byte at its path relative to the prefix.
    for (const DemoFile& file : vorlin::demo::demoFiles()) {
        EXPECT_EQ(readHostFile(prefix_ / file.path), file.bytes) << file.path;
    }
}

TEST_F(DemoDriveTest, WritingAgainResetsTheDemoPrefix) {
    ASSERT_EQ(vorlin::demo::writeDemoPrefix(prefix_), "");
    // A copy of the last sample, so it stays valid after the prefix is rewritten.
    const DemoFile sample = vorlin::demo::demoFiles().back();
    fs::remove(prefix_ / sample.path);
    // The temporary stream writes and closes at the end of the statement, before the second write
    // starts.
    std::ofstream(prefix_ / "drive_c/windows/desktop/results.txt") << "old report\r\n";

    // A folder that already holds a demo prefix is reset, not refused as in the test below.
    ASSERT_EQ(vorlin::demo::writeDemoPrefix(prefix_), "");

    EXPECT_EQ(readHostFile(prefix_ / sample.path), sample.bytes) << "an erased sample comes back";
    EXPECT_TRUE(fs::is_empty(prefix_ / "drive_c/windows/desktop"));
}

// An existing empty folder counts as acceptable; a folder with other content must be left
// untouched, with no dosdevices added.
TEST_F(DemoDriveTest, AcceptsAnEmptyFolderButRefusesAnyOtherFolder) {
    fs::create_directories(prefix_);
    EXPECT_EQ(vorlin::demo::writeDemoPrefix(prefix_), "");

    const fs::path other = root_ / "somebody's files";
    fs::create_directories(other);
    std::ofstream(other / "keep.txt") << "precious";
    const std::string error = vorlin::demo::writeDemoPrefix(other);
    EXPECT_NE(error.find("refusing"), std::string::npos) << error;
    EXPECT_EQ(readHostFile(other / "keep.txt"), "precious");
    EXPECT_FALSE(fs::exists(other / "dosdevices"));
}

TEST(DemoCheckTest, TheShippedDatabaseMatchesTheSamples) {
    // The guard of at least 30 signatures catches a parse that loses most of the database; an
    // empty result means every sample agrees with it.
    const std::vector<std::string> signatures =
        vorlin::demo::signaturesOf(readHostFile(VORLIN_DATABASE_FILE));
    ASSERT_GE(signatures.size(), 30u);
    EXPECT_EQ(vorlin::demo::checkDemoFiles(vorlin::demo::demoFiles(), signatures), "");
}

TEST(DemoCheckTest, SplitsTheDatabaseAtCarriageReturns) {
    // The first line, the date, is dropped. CRLF and lone CR both end a signature, while a lone LF
    // and surrounding spaces stay inside one. "\r\n\r\n" gives one empty signature, and text with
    // no terminator gives none.
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"date\r\nOne\r\nTwo\r\n", {"One", "Two"}},
        {"date\rOne\rTwo", {"One", "Two"}},
        {"date\r\n One\nTwo \r\n", {" One\nTwo "}},
        {"date\r\nOne\r\n\r\n", {"One", ""}},
        {"date only", {}},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(vorlin::demo::signaturesOf(text), expected) << text;
    }
}

// Each change breaks what a sample is there to show; the check must notice.
TEST(DemoCheckTest, NoticesSamplesThatNoLongerShowWhatTheyClaim) {
    const std::vector<std::string> signatures = {"KeyHarvest Pro", "SilentLedger"};
    // 70000 bytes leaves room past offset 65536. The 14-byte "KeyHarvest Pro" placed at 65530
    // covers bytes 65530 to 65543.
    const std::string filler(70000, '\x01');
    // Overwrites bytes in place from offset, so every sample stays 70000 bytes long.
    auto at = [&](std::size_t offset, const std::string& text) {
        std::string bytes = filler;
        bytes.replace(offset, text.size(), text);
        return bytes;
    };
    // The explicit length 24 is needed: the embedded NULs would otherwise end the string after
    // "S". This is SilentLedger with a zero byte after each of its 12 letters.
    const std::string wideLedger = std::string("S\0i\0l\0e\0n\0t\0L\0e\0d\0g\0e\0r\0", 24);
    const DemoFile broken[] = {
        {"clean with a generic word", at(10, "Stopwatch"), SampleKind::Clean, ""},
        {"clean with a wide signature", at(10, wideLedger), SampleKind::Clean, ""},
        {"plain without its signature", at(10, "KeyHarvest"), SampleKind::PlainText,
         "KeyHarvest Pro"},
        {"plain, signature not in database", at(10, "Tapwraith"), SampleKind::PlainText,
         "Tapwraith"},
        {"wide but also plain", at(10, wideLedger + "SilentLedger"), SampleKind::WideTextOnly,
         "SilentLedger"},
        {"generic word plus a signature", at(10, "Watchdog KeyHarvest Pro"),
         SampleKind::GenericWord, ""},
        {"deep sample in the first window", at(100, "KeyHarvest Pro"),
         SampleKind::BeyondFirstWindow, "KeyHarvest Pro"},
        {"deep sample across a window edge", at(65530, "KeyHarvest Pro"),
         SampleKind::BeyondFirstWindow, "KeyHarvest Pro"},
    };
    for (const DemoFile& file : broken) {
        // Each broken sample is checked alone, so one failure cannot hide another.
        EXPECT_NE(vorlin::demo::checkDemoFiles({file}, signatures), "") << file.path;
    }
    const DemoFile sound = {"deep sample", at(40000, "KEYHARVEST PRO"),
                            SampleKind::BeyondFirstWindow, "KeyHarvest Pro"};
    // This passes even though the text is in capitals, so the check ignores letter case. It also
    // shows offset 40000 is accepted where 100 and 65530 are not.
    EXPECT_EQ(vorlin::demo::checkDemoFiles({sound}, signatures), "");
}

}  // namespace
