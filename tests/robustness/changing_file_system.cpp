/*
 * Wraps another file system so that each file opened for reading at a path registered with
 * changeAfterEachRead runs the planted change after every read; all other calls and paths pass
 * straight through.
 */
#include "tests/robustness/changing_file_system.h"

namespace vorlin::testing {
namespace {

class ChangingFile : public ReadableFile {
  public:
    ChangingFile(std::unique_ptr<ReadableFile> inner, ChangingFileSystem::Change change)
        : inner_(std::move(inner)), change_(std::move(change)) {}

    ReadResult read(std::uint64_t position, std::span<char> buffer) override {
        const ReadResult result = inner_->read(position, buffer);
        // The change runs after the inner read returns, so it only shows in later reads; the count
        // starts again at 1 for each opening.
        change_(++reads_);
        return result;
    }
    std::uint64_t size() const override { return inner_->size(); }

  private:
    std::unique_ptr<ReadableFile> inner_;
    ChangingFileSystem::Change change_;
    int reads_ = 0;
};

}  // namespace

ChangingFileSystem::ChangingFileSystem(FileSystem& inner) : inner_(inner) {}

void ChangingFileSystem::changeAfterEachRead(std::string path, Change change) {
    changes_[std::move(path)] = std::move(change);
}

OpenResult ChangingFileSystem::openRead(std::string_view path) {
    OpenResult opened = inner_.openRead(path);
    const auto change = changes_.find(path);
    if (opened.file && change != changes_.end()) {
        // Failed opens pass through untouched; the wrapper gets its own copy of the change.
        opened.file = std::make_unique<ChangingFile>(std::move(opened.file), change->second);
    }
    return opened;
}

}  // namespace vorlin::testing
