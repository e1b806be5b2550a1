#pragma once
// An in-memory drive for engine tests: exact control of listing order, attributes and failures.
// Paths are compared without regard to letter case, as on the program's drives.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <system_error>

#include "platform/file_system.h"

namespace vorlin::testing {

class MemoryFileSystem : public FileSystem {
  public:
    struct File {
        std::string bytes;
        std::error_code openError;             // openRead fails with it
        std::optional<std::size_t> failAfter;  // reads fail once this many bytes were given
        std::error_code removeError;
    };

    // Adds a file and the folders above it ("c:\sub\a.exe").
    File& addFile(const std::string& path, std::string bytes = {});
    // Adds a folder ("c:\sub\") with attribute bits besides the folder bit.
    void addFolder(const std::string& path, unsigned extraAttributes = 0);
    void setAttributes(const std::string& path, std::optional<unsigned> attributes);
    void failListing(const std::string& folder, std::error_code error);
    bool exists(const std::string& path) const;
    std::string contents(const std::string& path) const;
    int openFiles() const { return openFiles_; }
    int opens() const { return opens_; }
    std::error_code appendOpenError;
    std::optional<std::size_t> appendFailAfter;  // an append writes this many bytes, then fails
    std::string imageDrives;                     // letters that answer isDiskImage() with true
    std::optional<std::string> hostDesktop;      // what hostDesktopFolder() gives

    DirListing list(std::string_view folder) override;
    OpenResult openRead(std::string_view path) override;
    AppendResult openAppend(std::string_view path) override;
    std::error_code remove(std::string_view path) override;
    std::vector<Drive> drives() override;
    std::optional<char> currentDrive() override { return 'c'; }
    std::optional<std::string> hostPath(std::string_view path) override {
        return std::string(path);
    }
    bool isDiskImage(char letter) override { return imageDrives.find(letter) != std::string::npos; }
    std::optional<std::string> hostDesktopFolder() override { return hostDesktop; }
    // The folder's key with "/" separators: the memory drive has no links, so a folder's location
    // only has to be unique.
    std::optional<std::string> folderLocation(std::string_view folder) override;

  private:
    struct Node {
        std::string name;  // as listed
        bool folder = false;
        std::optional<unsigned> attributes;
        File file;
        std::error_code listError;
    };
    static std::string key(std::string_view path);
    Node* find(std::string_view path);
    void ensureFolders(const std::string& path);

    std::map<std::string, Node> nodes_;  // folded path without trailing backslash -> node
    int openFiles_ = 0;
    int opens_ = 0;
    friend class MemoryReadable;
    friend class MemoryAppendable;
};

}  // namespace vorlin::testing
