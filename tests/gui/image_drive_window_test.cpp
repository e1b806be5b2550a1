// The main window over a prefix whose drives include disk images: the search finds what lies in
// an image, an image that cannot be read shows in the verdict, explaining a file there says in
// one box that it cannot be erased while the entry stays, the image's bytes never change, and
// with drive C an image the report goes to the host desktop.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/scan_list.h"
#include "platform/host/drives/host_file_system.h"
#include "tests/gui/main_window_harness.h"
#include "tests/support/disk_image.h"
#include "tests/support/temp_folder.h"

namespace vorlin::testing {
namespace {

host::ImageReaderSettings readerSettings() {
    host::ImageReaderSettings settings;
    settings.program = VORLIN_IMAGE_READER;
    return settings;
}

// Records the folders that could not be listed, as the scan-list build does.
class UnlistedRecorder : public WalkObserver {
  public:
    explicit UnlistedRecorder(UnlistedFolders& unlisted) : unlisted_(unlisted) {}
    void processPendingEvents() override {}
    void folderNotListed(std::string_view folder, std::error_code) override {
        ++unlisted_.count;
        if (unlisted_.first.size() < UnlistedFolders::kRemembered) {
            unlisted_.first.emplace_back(folder);
        }
    }

  private:
    UnlistedFolders& unlisted_;
};

class ImageDriveWindowTest : public ::testing::Test {
  protected:
    ImageDriveWindowTest() {
        ImageVolume volume{FileSystemKind::Fat32,
                           {{"WINDOWS", "", true},
                            {"WINDOWS\\SYSTEM", "", true, false, true},
                            {"WINDOWS\\KEYSPY.DLL", "....SpyOne....", false, true, true},
                            // The walk passes over system folders, so this one is never searched:
                            // the folder's bit must come through from the image.
                            {"WINDOWS\\SYSTEM\\PASSED.EXE", "SpyOne"},
                            {"Program Files", "", true},
                            {"Program Files\\Clean Tool.exe", "nothing here"}}};
        volume.sizeKiB = 40 * 1024;
        ImageDescription description;
        description.volumes.push_back(volume);
        image_ = makeDiskImage(description, folder_.path(), "win98");
        writeHostFile(folder_ / "broken.img", std::string(64 * 1024, '\0'));
        folder_.folder("prefix/drive_c/windows");
        folder_.folder("desktop");
        ::setenv("XDG_DESKTOP_DIR", (folder_ / "desktop").c_str(), 1);
    }
    ~ImageDriveWindowTest() override { ::unsetenv("XDG_DESKTOP_DIR"); }

    void link(const std::string& letter, const std::string& target) {
        folder_.link("prefix/dosdevices/" + letter, target);
    }

    // Builds the scan list from C up to `last`, then searches and gives the verdict's text.
    std::string searchUpTo(MainWindowHarness& h, FileSystem& files, char last) {
        PathList& list = h.window.lists().List1;
        UnlistedRecorder recorder(h.unlisted);
        for (char letter = 'c'; letter <= last; ++letter) {
            appendDriveFiles(list, files, driveRoot(letter), recorder);
        }
        appendRegistryFiles(list);
        h.form.Command1->click();
        return h.lastMessage();
    }

    TempFolder folder_{"vorlin-image-window"};
    std::string image_;
};

TEST_F(ImageDriveWindowTest, SearchFindsTheSampleInAnImageAndCountsTheOneThatCannotBeRead) {
    link("c:", "../drive_c");
    link("e:", image_);
    link("f:", folder_ / "broken.img");
    const std::string before = fileHash(image_);
    {
        HostFileSystem files(folder_ / "prefix", readerSettings());
        MainWindowHarness h(files);
        h.setSignatures({"SpyOne"});
        const std::string verdict = searchUpTo(h, files, 'f');
        EXPECT_EQ(verdict, "Your system contains Spyware.\rThe folder F:\\ could not be listed.");
        EXPECT_EQ(h.programsFound(), std::vector<std::string>{"Found SpyOne"});
        EXPECT_EQ(h.associatedFiles(), std::vector<std::string>{"E:\\WINDOWS\\KEYSPY.DLL"});

        // Explain: no question, one box that names the program and says the drive is only
        // read; the entry stays.
        h.selectFile(0);
        ASSERT_TRUE(h.form.Command4->isEnabled());
        const std::size_t shownBefore = h.messages.shown().size();
        h.form.Command4->click();
        ASSERT_EQ(h.messages.shown().size(), shownBefore + 1) << "one box, no question";
        EXPECT_EQ(h.lastMessage(),
                  "File determined to be part of SpyOne.\r"
                  "The drive is a disk image, which Vorlin only reads.");
        EXPECT_EQ(h.associatedFiles(), std::vector<std::string>{"E:\\WINDOWS\\KEYSPY.DLL"});
    }
    EXPECT_EQ(fileHash(image_), before);
}

TEST_F(ImageDriveWindowTest, WithDriveCAnImageTheReportGoesToTheHostDesktop) {
    link("c:", image_);
    const std::string before = fileHash(image_);
    {
        HostFileSystem files(folder_ / "prefix", readerSettings());
        MainWindowHarness h(files);
        h.setSignatures({"SpyOne"});
        EXPECT_EQ(searchUpTo(h, files, 'c'), "Your system contains Spyware.");
        h.form.save->trigger();
        EXPECT_EQ(h.lastMessage(), "Results saved to your desktop as results.txt");
        const std::string report = readHostFile(folder_ / "desktop/results.txt");
        EXPECT_NE(report.find("C:\\WINDOWS\\KEYSPY.DLL\r\n"), std::string::npos) << report;

        // Without a desktop folder the failure names the path tried.
        ::setenv("XDG_DESKTOP_DIR", (folder_ / "no desktop").c_str(), 1);
        h.form.save->trigger();
        EXPECT_NE(h.lastMessage().find(folder_ / "no desktop/results.txt"), std::string::npos)
            << h.lastMessage();
    }
    EXPECT_EQ(fileHash(image_), before);
}

}  // namespace
}  // namespace vorlin::testing
