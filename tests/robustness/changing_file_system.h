#pragma once
// A file system that passes every call to another one and, after each read of a chosen file,
// runs a change planted by the test: what another program writing the file while it is searched
// does to the reader.
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "platform/file_system.h"

namespace vorlin::testing {

class ChangingFileSystem : public FileSystem {
  public:
    // Gets the number of reads of the file done so far (1 after the first read).
    using Change = std::function<void(int readsDone)>;

    explicit ChangingFileSystem(FileSystem& inner);

    // Paths are matched exactly, as the scan list hands them over.
    void changeAfterEachRead(std::string path, Change change);

    DirListing list(std::string_view folder) override { return inner_.list(folder); }
    OpenResult openRead(std::string_view path) override;
    AppendResult openAppend(std::string_view path) override { return inner_.openAppend(path); }
    std::error_code remove(std::string_view path) override { return inner_.remove(path); }
    std::vector<Drive> drives() override { return inner_.drives(); }
    std::optional<char> currentDrive() override { return inner_.currentDrive(); }
    std::optional<std::string> hostPath(std::string_view path) override {
        return inner_.hostPath(path);
    }
    std::optional<std::string> folderLocation(std::string_view folder) override {
        return inner_.folderLocation(folder);
    }

  private:
    FileSystem& inner_;
    std::map<std::string, Change, std::less<>> changes_;
};

}  // namespace vorlin::testing
