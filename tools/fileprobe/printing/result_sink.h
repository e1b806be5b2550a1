#pragma once
// What the command-line scanner learns about each path, and the sinks that print it. The scan
// hands one file's result at a time, in the order of the walk, and then the totals once; a sink
// never sees the matcher or the file system.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/matcher.h"

namespace vorlin::fileprobe {

enum class FileStatus {
    Searched,    // read whole
    Unreadable,  // could not be opened, listed or read to its end
    Skipped,     // left out on purpose (a FIFO met in a folder, a link to a folder, ...)
};

struct FoundItem {
    HitKind kind;      // Plain or Wide for a signature, Generic for a generic word
    std::string text;  // the signature's bytes, or the generic word
    bool operator==(const FoundItem&) const = default;
};

struct FileResult {
    std::string path;  // as the user gave it, raw bytes
    FileStatus status = FileStatus::Searched;
    // Each signature form and generic word once, in order of first discovery. An unreadable
    // file keeps what was found before reading failed.
    std::vector<FoundItem> findings;
    std::string reason;  // why it is Unreadable or Skipped
};

// What a watch (--watch) adds to the totals.
struct WatchTotals {
    std::uint64_t foldersWatched = 0;     // at the end
    std::uint64_t foldersNotWatched = 0;  // refused by the limit on watches
    std::uint64_t queueOverflows = 0;     // each followed by a search from the top
};

// The signature database a run searched with, named in its summary.
struct DatabaseInfo {
    std::string hostPath;
    std::string releaseDate;
    std::uint64_t signatures = 0;
};

struct Totals {
    std::uint64_t filesScanned = 0;
    std::uint64_t bytesScanned = 0;
    std::uint64_t filesWithFindings = 0;
    std::uint64_t skipped = 0;
    std::uint64_t errors = 0;
    std::optional<WatchTotals> watch;  // set by a watch only
    std::optional<DatabaseInfo> database;

    // Counts one file's result: every search path (a walk's session, the watch) adds here, once
    // per file, in the order it is printed.
    void add(const FileResult& result, std::uint64_t bytesRead) {
        bytesScanned += bytesRead;
        if (!result.findings.empty()) {
            ++filesWithFindings;
        }
        switch (result.status) {
            case FileStatus::Searched:
                ++filesScanned;
                break;
            case FileStatus::Unreadable:
                ++errors;
                break;
            case FileStatus::Skipped:
                ++skipped;
                break;
        }
    }
};

class ResultSink {
  public:
    virtual ~ResultSink() = default;
    virtual void file(const FileResult& result) = 0;
    virtual void finish(const Totals& totals, double seconds) = 0;
    // Hands what was written so far on at once (a watch's reader sees each file as it comes).
    virtual void flush() {}
};

// Hands everything to each of its sinks in turn.
class SinkList : public ResultSink {
  public:
    void add(std::unique_ptr<ResultSink> sink) { sinks_.push_back(std::move(sink)); }
    void file(const FileResult& result) override {
        for (const auto& sink : sinks_) {
            sink->file(result);
        }
    }
    void finish(const Totals& totals, double seconds) override {
        for (const auto& sink : sinks_) {
            sink->finish(totals, seconds);
        }
    }
    void flush() override {
        for (const auto& sink : sinks_) {
            sink->flush();
        }
    }

  private:
    std::vector<std::unique_ptr<ResultSink>> sinks_;
};

// Words for a finding's form, as the window shows them.
std::string_view formText(HitKind kind);

}  // namespace vorlin::fileprobe
