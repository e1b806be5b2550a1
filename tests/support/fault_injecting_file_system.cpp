/*
 * Wraps another FileSystem and checks a map of planted faults, keyed by lower-cased path, before
 * passing on each list, open or remove. Each setter fills one field of a path's Faults entry,
 * creating the entry if it is absent. Every operation is recorded in calls_ first, so calls that
 * fail by fault are recorded too. Each readable file opened without an open fault is wrapped in
 * CountedReadableFile, which maintains the shared open count and applies read faults and the
 * after-read hook. Appendable files are wrapped in LimitedAppendableFile only when an append fault
 * is set. Fault settings are copied into a file when it opens, so later changes or clearFaults
 * leave already open files unaffected.
 */
#include "tests/support/fault_injecting_file_system.h"

#include <algorithm>

namespace vorlin::testing {
namespace {

// Only ASCII A-Z are folded; all other bytes, including UTF-8 sequences, are compared unchanged.
std::string foldCase(std::string_view path) {
    std::string folded(path);
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return folded;
}

class CountedReadableFile : public ReadableFile {
  public:
    CountedReadableFile(std::unique_ptr<ReadableFile> inner, std::shared_ptr<int> openCount,
                        std::optional<std::uint64_t> readableBytes, std::error_code error,
                        FaultInjectingFileSystem::ReadChange afterRead)
        : inner_(std::move(inner)),
          openCount_(std::move(openCount)),
          readableBytes_(readableBytes),
          error_(error),
          afterRead_(std::move(afterRead)) {
        // The count rises here and falls in the destructor, so openReadFiles() counts live
        // wrappers. The shared_ptr keeps the counter valid even if a file outlives the file
        // system.
        ++*openCount_;
    }
    ~CountedReadableFile() override { --*openCount_; }

    ReadResult read(std::uint64_t position, std::span<char> buffer) override {
        const ReadResult result = readWithFaults(position, buffer);
        // reads_ belongs to this open file, so the hook sees 1 on the first read after each open
        // rather than a count across all opens of the path. The hook runs after the inner read,
        // whatever that read returned.
        if (afterRead_) {
            afterRead_(++reads_);
        }
        return result;
    }

    std::uint64_t size() const override { return inner_->size(); }

  private:
    ReadResult readWithFaults(std::uint64_t position, std::span<char> buffer) {
        // A file that ends before the faulty part reads as usual.
        if (!readableBytes_ || position == 0 || inner_->size() <= *readableBytes_) {
            return inner_->read(position, buffer);
        }
        const std::uint64_t start = position - 1;
        // allowed is the number of bytes left before the limit. With a limit of 100, position 91
        // gives start 90 and allowed 10, so a 16-byte buffer gets 10 bytes plus the error.
        // Position 101 gets no bytes, only the error.
        const std::uint64_t allowed = start < *readableBytes_ ? *readableBytes_ - start : 0;
        if (buffer.size() <= allowed) {
            return inner_->read(position, buffer);
        }
        ReadResult result;
        if (allowed > 0) {
            result = inner_->read(position, buffer.first(static_cast<std::size_t>(allowed)));
        }
        // An error from the inner read takes precedence over the planted one.
        if (!result.error) {
            result.error = error_;
        }
        return result;
    }

    std::unique_ptr<ReadableFile> inner_;
    std::shared_ptr<int> openCount_;
    std::optional<std::uint64_t> readableBytes_;
    std::error_code error_;
    FaultInjectingFileSystem::ReadChange afterRead_;
    int reads_ = 0;
};

class LimitedAppendableFile : public AppendableFile {
  public:
    LimitedAppendableFile(std::unique_ptr<AppendableFile> inner, std::uint64_t capacity,
                          std::error_code error)
        : inner_(std::move(inner)), capacity_(capacity), error_(error) {}

    std::error_code write(std::string_view bytes) override {
        // capacity_ is spent across all writes to this open file. With capacity 10, a first 6-byte
        // write passes; a second writes 4 bytes and returns the error.
        if (bytes.size() <= capacity_) {
            capacity_ -= bytes.size();
            return inner_->write(bytes);
        }
        const std::string_view fits = bytes.substr(0, static_cast<std::size_t>(capacity_));
        // Once the capacity is used up, every later non-empty write writes nothing and returns the
        // error again.
        capacity_ = 0;
        // If the inner write of the part that fits fails, that failure is reported instead of the
        // planted error.
        if (std::error_code error = inner_->write(fits)) {
            return error;
        }
        return error_;
    }
    std::error_code restoreOriginalLength() override { return inner_->restoreOriginalLength(); }
    std::error_code close() override { return inner_->close(); }

  private:
    std::unique_ptr<AppendableFile> inner_;
    std::uint64_t capacity_;
    std::error_code error_;
};

}  // namespace

FaultInjectingFileSystem::FaultInjectingFileSystem(FileSystem& inner) : inner_(inner) {}

FaultInjectingFileSystem::Faults& FaultInjectingFileSystem::faultsFor(std::string_view path) {
    // operator[] creates an empty Faults on first use, so setting one fault keeps any others
    // already set for that path.
    return faults_[foldCase(path)];
}

const FaultInjectingFileSystem::Faults* FaultInjectingFileSystem::findFaults(
    std::string_view path) const {
    // Unlike faultsFor, this lookup never creates an entry.
    const auto found = faults_.find(foldCase(path));
    return found == faults_.end() ? nullptr : &found->second;
}

void FaultInjectingFileSystem::failListing(std::string_view folder, std::error_code error) {
    faultsFor(folder).list = error;
}

void FaultInjectingFileSystem::failOpenRead(std::string_view path, std::error_code error) {
    faultsFor(path).openRead = error;
}

void FaultInjectingFileSystem::failOpenAppend(std::string_view path, std::error_code error) {
    faultsFor(path).openAppend = error;
}

void FaultInjectingFileSystem::failRemove(std::string_view path, std::error_code error) {
    faultsFor(path).remove = error;
}

void FaultInjectingFileSystem::failReadAfter(std::string_view path, std::uint64_t bytes,
                                             std::error_code error) {
    faultsFor(path).read = PartialFault{bytes, error};
}

void FaultInjectingFileSystem::changeAfterEachRead(std::string_view path, ReadChange change) {
    faultsFor(path).afterRead = std::move(change);
}

void FaultInjectingFileSystem::failAppendAfter(std::string_view path, std::uint64_t bytes,
                                               std::error_code error) {
    faultsFor(path).append = PartialFault{bytes, error};
}

DirListing FaultInjectingFileSystem::list(std::string_view folder) {
    calls_.push_back({FileOperation::List, std::string(folder)});
    const Faults* faults = findFaults(folder);
    if (faults && faults->list) {
        // Only the error is set; the listing has no entries.
        return {{}, faults->list, std::nullopt, {}};
    }
    return inner_.list(folder);
}

OpenResult FaultInjectingFileSystem::openRead(std::string_view path) {
    calls_.push_back({FileOperation::OpenRead, std::string(path)});
    const Faults* faults = findFaults(path);
    if (faults && faults->openRead) {
        return {nullptr, faults->openRead};
    }
    OpenResult result = inner_.openRead(path);
    // Every successfully opened file is wrapped, even when no faults are set, so openReadFiles
    // counts all of them.
    if (result.file) {
        std::optional<std::uint64_t> readable;
        std::error_code error;
        ReadChange afterRead;
        if (faults && faults->read) {
            readable = faults->read->bytes;
            error = faults->read->error;
        }
        if (faults) {
            // The hook is copied, so replacing it after this open does not affect this file.
            afterRead = faults->afterRead;
        }
        result.file = std::make_unique<CountedReadableFile>(std::move(result.file), openReadFiles_,
                                                            readable, error, std::move(afterRead));
    }
    return result;
}

AppendResult FaultInjectingFileSystem::openAppend(std::string_view path) {
    calls_.push_back({FileOperation::OpenAppend, std::string(path)});
    const Faults* faults = findFaults(path);
    if (faults && faults->openAppend) {
        return {nullptr, faults->openAppend};
    }
    AppendResult result = inner_.openAppend(path);
    // Only files with an append fault are wrapped, and each open starts with the full byte budget
    // again.
    if (result.file && faults && faults->append) {
        result.file = std::make_unique<LimitedAppendableFile>(
            std::move(result.file), faults->append->bytes, faults->append->error);
    }
    return result;
}

std::error_code FaultInjectingFileSystem::remove(std::string_view path) {
    calls_.push_back({FileOperation::Remove, std::string(path)});
    const Faults* faults = findFaults(path);
    if (faults && faults->remove) {
        // With a planted removal error, the inner file system is never called, so the file
        // remains.
        return faults->remove;
    }
    return inner_.remove(path);
}

}  // namespace vorlin::testing
