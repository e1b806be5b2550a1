// The drives of a prefix, the drive of the working folder, and finding the prefix.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/host/drives/wine_prefix.h"
#include "tests/support/temp_drive.h"

namespace vorlin::testing {
namespace {

using DriveList = std::vector<std::pair<char, bool>>;  // letter, ready

// Reduces the drive list to letter and ready flag so that it compares as plain pairs.
DriveList drivesOf(FileSystem& files) {
    DriveList drives;
    for (const Drive& drive : files.drives()) {
        drives.emplace_back(drive.letter, drive.ready);
    }
    return drives;
}

// Drives come in letter order. d's link points nowhere, so d is listed but not ready, and paths on
// it fail as missing rather than as an unknown drive. Drive letters match regardless of case.
TEST(HostDrivesTest, DrivesInLetterOrderWithMissingTargetsNotReady) {
    TempDrive drive;
    drive.addDrive('e');
    drive.addDanglingDrive('d');
    const DriveList expected = {{'c', true}, {'d', false}, {'e', true}};
    EXPECT_EQ(drivesOf(drive.fs()), expected);

    EXPECT_EQ(drive.fs().list("d:\\").error, std::errc::no_such_file_or_directory);
    EXPECT_EQ(drive.fs().openRead("D:\\x.exe").error, std::errc::no_such_file_or_directory);
    drive.writeFile("e.exe", "e", 'e');
    EXPECT_EQ(drive.fs().list("E:\\").entries.size(), 1u);
}

TEST(HostDrivesTest, RawDeviceEntriesAreNotDrives) {
    TempDrive drive;
    // Wine keeps "c::" beside "c:" for the raw device of a drive.
    std::filesystem::create_symlink("/dev/null", drive.prefix() / "dosdevices" / "c::");
    const DriveList expected = {{'c', true}};
    EXPECT_EQ(drivesOf(drive.fs()), expected);
}

// With no prefix, the host root is the only drive: c, mapped to /. Any other letter is an unknown
// device.
TEST(HostDrivesTest, WithoutPrefixTheHostRootIsDriveC) {
    HostFileSystem host(std::nullopt);
    const DriveList expected = {{'c', true}};
    EXPECT_EQ(drivesOf(host), expected);
    EXPECT_EQ(host.currentDrive(), 'c');
    EXPECT_EQ(host.hostPath("c:\\tmp"), "/tmp");
    EXPECT_EQ(host.list("d:\\").error, std::errc::no_such_device);

    // A prefix folder without dosdevices is no prefix.
    TempDrive drive;
    // A folder that lacks dosdevices is treated like no prefix at all, giving the same single
    // drive c.
    HostFileSystem bare(drive.folder('c'));
    EXPECT_EQ(drivesOf(bare), expected);
}

// Changes the process's working folder for one scope and restores the previous one in the
// destructor, so later tests run in their usual folder.
class WorkingFolder {
  public:
    explicit WorkingFolder(const std::filesystem::path& folder)
        : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~WorkingFolder() { std::filesystem::current_path(previous_); }

  private:
    std::filesystem::path previous_;
};

TEST(HostDrivesTest, CurrentDriveHoldsTheWorkingFolder) {
    TempDrive drive;
    drive.addDrive('d');
    drive.makeFolder("program\\files", 'd');
    // A drive for "/" holds every folder; the innermost drive wins.
    std::filesystem::create_directory_symlink("/", drive.prefix() / "dosdevices" / "z:");
    {
        WorkingFolder here(drive.hostPath("program\\files", 'd'));
        // d's folder holds the working folder more closely than z's /, so d wins.
        EXPECT_EQ(drive.fs().currentDrive(), 'd');
    }
    {
        WorkingFolder here(drive.folder('c'));
        EXPECT_EQ(drive.fs().currentDrive(), 'c');
    }
    {
        // The prefix folder lies outside c and d, so only z covers it. Once z is removed, no drive
        // holds it.
        WorkingFolder here(drive.prefix());
        EXPECT_EQ(drive.fs().currentDrive(), 'z');
    }
    std::filesystem::remove(drive.prefix() / "dosdevices" / "z:");
    {
        WorkingFolder here(drive.prefix());
        EXPECT_EQ(drive.fs().currentDrive(), std::nullopt);
    }
}

// Sets an environment variable for one scope, restoring the previous value.
class ScopedEnvironment {
  public:
    // Any previous value is copied into a string, since the pointer getenv returns may not survive
    // the setenv that follows. name_ keeps the caller's pointer, so the name must outlive the
    // object.
    ScopedEnvironment(const char* name, const char* value) : name_(name) {
        if (const char* previous = std::getenv(name)) {
            previous_ = previous;
        }
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnvironment() {
        if (previous_) {
            ::setenv(name_, previous_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

  private:
    const char* name_;
    std::optional<std::string> previous_;
};

// WINEPREFIX is used when set, and an empty value falls back to HOME/.wine. A value naming a
// folder without dosdevices gives no prefix, as does having neither variable.
TEST(WinePrefixTest, FromWineprefixElseHome) {
    TempDrive drive;
    const std::string prefix = drive.prefix().string();
    {
        ScopedEnvironment winePrefix("WINEPREFIX", prefix.c_str());
        EXPECT_EQ(host::findWinePrefix(), drive.prefix());
    }
    std::filesystem::create_directories(drive.folder('c') / ".wine" / "dosdevices");
    const std::string home = drive.folder('c').string();
    {
        ScopedEnvironment winePrefix("WINEPREFIX", "");
        ScopedEnvironment homeFolder("HOME", home.c_str());
        EXPECT_EQ(host::findWinePrefix(), drive.folder('c') / ".wine");
    }
    {
        ScopedEnvironment winePrefix("WINEPREFIX", home.c_str());  // no dosdevices there
        EXPECT_EQ(host::findWinePrefix(), std::nullopt);
    }
    {
        ScopedEnvironment winePrefix("WINEPREFIX", nullptr);
        ScopedEnvironment homeFolder("HOME", nullptr);
        EXPECT_EQ(host::findWinePrefix(), std::nullopt);
    }
}

}  // namespace
}  // namespace vorlin::testing
