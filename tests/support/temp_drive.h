#pragma once
// A temporary Wine-style prefix for tests: dosdevices/c: links to a fresh drive_c folder, and
// further drives can be added, also one whose folder is missing. Files are placed by relative
// Windows paths ("windows\\system\\a.exe"); the whole prefix is removed on destruction.
// Setup failures throw std::runtime_error, which fails the test that caused them.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/host/drives/host_file_system.h"
#include "tests/support/temp_folder.h"

namespace vorlin::testing {

class TempDrive {
  public:
    TempDrive();
    TempDrive(const TempDrive&) = delete;
    TempDrive& operator=(const TempDrive&) = delete;

    // A file system over this prefix.
    HostFileSystem& fs() { return *fs_; }

    const std::filesystem::path& prefix() const { return prefix_; }
    // The host folder of a drive ("<prefix>/drive_<letter>").
    std::filesystem::path folder(char drive = 'c') const;
    // The host path of `relative` (components separated by backslashes) on `drive`.
    std::filesystem::path hostPath(std::string_view relative, char drive = 'c') const;

    void addDrive(char letter);          // creates its folder and link
    void addDanglingDrive(char letter);  // a link to a folder that does not exist

    // Writes `bytes` to the file, creating missing folders.
    void writeFile(std::string_view relative, std::string_view bytes, char drive = 'c');
    void makeFolder(std::string_view relative, char drive = 'c');
    void makeSymlink(std::string_view relative, const std::filesystem::path& target,
                     char drive = 'c');
    void makeFifo(std::string_view relative, char drive = 'c');
    void makeSocket(std::string_view relative, char drive = 'c');
    // Sets user.DOSATTRIB of an existing entry to `value` (e.g. "0x12"). False when the file
    // system refuses user extended attributes; tests then skip.
    bool setDosAttributes(std::string_view relative, std::string_view value, char drive = 'c');
    bool userXattrsSupported();

  private:
    TempFolder folder_{"vorlin-drive"};  // the prefix; removed with everything in it
    std::filesystem::path prefix_;
    std::unique_ptr<HostFileSystem> fs_;
};

}  // namespace vorlin::testing
