// The demo's drive E: a FAT32 image holding exactly the files the generator lists, linked from
// dosdevices/e:, with a sample that the shipped database finds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "demo/demo_check.h"
#include "demo/demo_drive.h"
#include "demo/demo_image.h"
#include "engine/matcher.h"
#include "engine/scan_list.h"
#include "engine/search_run.h"
#include "platform/host/drives/host_file_system.h"
#include "sleuth_kit_listing.h"
#include "tests/support/disk_image.h"
#include "tests/support/temp_folder.h"

namespace vorlin::testing {
namespace {

namespace fs = std::filesystem;

// Builds the expected listing from the generator's own file list, turning each '/' into a
// backslash so the keys match the backslash paths the Sleuth Kit listing is compared with; a
// generator entry repeated under one path would keep only its last bytes.
Files expectedImageFiles() {
    Files files;
    for (const demo::DemoFile& file : demo::demoImageFiles()) {
        std::string path = file.path;
        std::replace(path.begin(), path.end(), '/', '\\');
        files[path] = file.bytes;
    }
    return files;
}

class DemoImageDrive : public ::testing::Test {
  protected:
    // Probes for the image tools with a one-file FAT32 description, the same kind the demo drive
    // uses, and skips the whole fixture if any are absent.
    void SetUp() override {
        const std::string missing =
            missingImageTools(singleVolume(FileSystemKind::Fat32, {{"A.EXE", "a"}}));
        if (!missing.empty()) {
            GTEST_SKIP() << "missing tools: " << missing << " (make test installs them)";
        }
        // The prefix is written first and the image drive into it after; each call returns an
        // empty string on success and error text otherwise.
        ASSERT_EQ(demo::writeDemoPrefix(prefix_), "");
        ASSERT_EQ(demo::writeDemoImageDrive(prefix_), "");
    }

    // folder_ must stay declared before prefix_: members initialise in declaration order, and
    // prefix_ reads folder_.path().
    TempFolder folder_{"vorlin-demo-image"};
    fs::path prefix_ = fs::path(folder_.path()) / "prefix";
};

TEST_F(DemoImageDrive, DriveEIsALinkToAFat32ImageOfTheListedFiles) {
    const fs::path link = prefix_ / "dosdevices" / "e:";
    ASSERT_TRUE(fs::is_symlink(link));
    // The target is relative, so the link resolves from dosdevices to the image in the prefix's
    // root and still holds if the prefix is moved.
    EXPECT_EQ(fs::read_symlink(link), fs::path("..") / demo::kDemoImageName);
    ASSERT_TRUE(fs::is_regular_file(link)) << "the link must resolve to the image";
    // The FAT32 boot sector's file system type, where Windows 98's own tools look.
    EXPECT_EQ(readHostFile(link).substr(82, 8), "FAT32   ");

    // Offset 0 because the image is a bare volume: the boot sector read above sits at the start of
    // the file, with no partition table before it.
    const std::optional<Files> files = readWithSleuthKit(link.string(), 0);
    ASSERT_TRUE(files.has_value());
    EXPECT_EQ(differences(*files, expectedImageFiles()), "");
    EXPECT_FALSE(fs::exists(prefix_ / "drive_e.parts")) << "scratch files are cleaned up";
}

TEST_F(DemoImageDrive, WritingAgainGivesTheSameFiles) {
    // Runs both writers over a prefix that already holds an image, which must succeed and leave
    // the same file set.
    ASSERT_EQ(demo::writeDemoPrefix(prefix_), "") << "a prefix with an image is still a demo";
    ASSERT_EQ(demo::writeDemoImageDrive(prefix_), "");
    const std::optional<Files> files = readWithSleuthKit((prefix_ / demo::kDemoImageName), 0);
    ASSERT_TRUE(files.has_value());
    EXPECT_EQ(differences(*files, expectedImageFiles()), "");
}

// Records what a search finds and which folders could not be listed.
class Findings : public WalkObserver, public SearchObserver {
  public:
    // Events are ignored and a stop is never requested, so the walk and the search run to the end.
    void processPendingEvents() override {}
    bool stopRequested() override { return false; }
    void folderNotListed(std::string_view folder, std::error_code) override {
        notListed.emplace_back(folder);
    }
    void found(const SearchHit& hit) override {
        // Each hit is flattened to "path | pattern", the form the sample string below is matched
        // against.
        hits.push_back(std::string(hit.path) + " | " + std::string(hit.pattern));
    }
    void fileSearched(std::size_t, std::size_t, std::string_view) override {}
    void fileNotSearched(std::string_view, std::error_code) override {}

    std::vector<std::string> hits;
    std::vector<std::string> notListed;
};

TEST_F(DemoImageDrive, ASearchUpToDriveEFindsTheImagesSample) {
    host::ImageReaderSettings reader;
    reader.program = VORLIN_IMAGE_READER;
    HostFileSystem files(prefix_, reader);
    ASSERT_TRUE(files.isDiskImage('e'));

    Findings findings;
    PathList scanList;
    // Drives C: and D: are listed too, so the search runs as it would over the demo prefix and any
    // folder it cannot list there also fails the test.
    for (char letter : {'c', 'd', 'e'}) {
        appendDriveFiles(scanList, files, driveRoot(letter), findings);
    }
    Matcher matcher(demo::signaturesOf(readHostFile(VORLIN_DATABASE_FILE)));
    SearchRun(files, matcher).run(scanList, false, findings);

    EXPECT_EQ(findings.notListed, std::vector<std::string>{});
    const std::string sample =
        "E:\\Program Files\\Tapwraith Logger\\Tapwraith Tray Helper.exe | Tapwraith Logger";
    EXPECT_NE(std::find(findings.hits.begin(), findings.hits.end(), sample), findings.hits.end())
        << ::testing::PrintToString(findings.hits);
}

// Checks the generated files against the shipped database without building an image; exactly one
// file may be other than Clean.
TEST(DemoImageFiles, TheShippedDatabaseFindsTheSampleAndNothingElse) {
    const std::vector<std::string> signatures =
        demo::signaturesOf(readHostFile(VORLIN_DATABASE_FILE));
    const std::vector<demo::DemoFile> files = demo::demoImageFiles();
    EXPECT_EQ(demo::checkDemoFiles(files, signatures), "");
    const auto samples = std::count_if(files.begin(), files.end(), [](const auto& file) {
        return file.kind != demo::SampleKind::Clean;
    });
    EXPECT_EQ(samples, 1);
}

}  // namespace
}  // namespace vorlin::testing
