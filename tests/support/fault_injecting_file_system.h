#pragma once
// A file system that passes every call to another one, except where a test has planted a fault:
// an open, listing, removal or append that fails, or a read or write that fails part way. Tests
// run as root, so file permissions cannot make real operations fail; this is how they fail.
// Paths are matched without regard to the case of A-Z, as Windows paths are.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/file_system.h"

namespace vorlin::testing {

enum class FileOperation { List, OpenRead, OpenAppend, Remove };

struct FileCall {
    FileOperation operation;
    std::string path;
};

class FaultInjectingFileSystem : public FileSystem {
  public:
    explicit FaultInjectingFileSystem(FileSystem& inner);

    static std::error_code ioError() { return std::make_error_code(std::errc::io_error); }

    void failListing(std::string_view folder, std::error_code error = ioError());
    void failOpenRead(std::string_view path, std::error_code error = ioError());
    void failOpenAppend(std::string_view path, std::error_code error = ioError());
    void failRemove(std::string_view path, std::error_code error = ioError());
    // Reads of `path` deliver its first `bytes` bytes; a read that reaches past them returns the
    // bytes before that point together with `error`.
    void failReadAfter(std::string_view path, std::uint64_t bytes,
                       std::error_code error = ioError());
    // Each file opened for appending to `path` takes `bytes` bytes; the write that goes past
    // them writes the part that fits and returns `error`, as a full disk does.
    void failAppendAfter(
        std::string_view path, std::uint64_t bytes,
        std::error_code error = std::make_error_code(std::errc::no_space_on_device));
    // Runs `change` after each read of `path` with the number of reads done so far (1 after the
    // first): what another program writing the file while it is searched does to the reader.
    using ReadChange = std::function<void(int readsDone)>;
    void changeAfterEachRead(std::string_view path, ReadChange change);
    void clearFaults() { faults_.clear(); }

    DirListing list(std::string_view folder) override;
    OpenResult openRead(std::string_view path) override;
    AppendResult openAppend(std::string_view path) override;
    std::error_code remove(std::string_view path) override;
    std::vector<Drive> drives() override { return inner_.drives(); }
    std::optional<char> currentDrive() override { return inner_.currentDrive(); }
    std::optional<std::string> hostPath(std::string_view path) override {
        return inner_.hostPath(path);
    }
    std::optional<std::string> folderLocation(std::string_view folder) override {
        return inner_.folderLocation(folder);
    }
    bool isDiskImage(char letter) override { return inner_.isDiskImage(letter); }
    std::optional<std::string> hostDesktopFolder() override { return inner_.hostDesktopFolder(); }

    // Every list, open and remove call, in order.
    const std::vector<FileCall>& calls() const { return calls_; }
    // Files from openRead that have not been destroyed yet.
    int openReadFiles() const { return *openReadFiles_; }

  private:
    struct PartialFault {
        std::uint64_t bytes;
        std::error_code error;
    };
    struct Faults {
        std::error_code list, openRead, openAppend, remove;
        std::optional<PartialFault> read, append;
        ReadChange afterRead;
    };
    Faults& faultsFor(std::string_view path);
    const Faults* findFaults(std::string_view path) const;

    FileSystem& inner_;
    std::map<std::string, Faults> faults_;  // by path with A-Z folded to a-z
    std::vector<FileCall> calls_;
    std::shared_ptr<int> openReadFiles_ = std::make_shared<int>(0);
};

}  // namespace vorlin::testing
