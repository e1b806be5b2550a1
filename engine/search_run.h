#pragma once
// The search run: searches every file of the scan list (file_searcher.h) and reports what the
// matcher finds. The caller (the main window, the tests) sees the run only through a
// SearchObserver.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "engine/file_searcher.h"
#include "engine/limits.h"
#include "engine/matcher.h"
#include "engine/path_list.h"
#include "platform/file_system.h"

namespace vorlin {

struct SearchHit {
    HitKind kind;
    std::string_view pattern;  // the signature, or the generic word
    std::string_view path;     // the scan-list entry being read
};

class SearchObserver {
  public:
    virtual ~SearchObserver() = default;
    // Called before each file is opened and at the top of every read window.
    virtual void processPendingEvents() = 0;
    // Read right after the event processing of every read window.
    virtual bool stopRequested() = 0;
    virtual void found(const SearchHit& hit) = 0;
    // After a file's last read window: index counts from 0, lastIndex is the list's count - 1.
    virtual void fileSearched(std::size_t index, std::size_t lastIndex, std::string_view path) = 0;
    // A file that exists but could not be opened, whose read failed before its end, or that the
    // matcher could not search.
    virtual void fileNotSearched(std::string_view path, std::error_code error) = 0;
};

enum class SearchOutcome { Completed, Cancelled };

// The text of a programs-found entry: "Found " and the signature.
std::string foundEntry(std::string_view signature);

// The progress text after file `index`: " 0 of 99".
std::string progressText(std::size_t index, std::size_t lastIndex);

class SearchRun {
  public:
    // `windowSize` is kReadWindowSize in the program; tests cut files into smaller windows to
    // exercise the window edges.
    SearchRun(FileSystem& files, const Matcher& matcher, std::size_t windowSize = kReadWindowSize);
    // With a scanner of the caller's choosing (tests hand in one that fails).
    SearchRun(FileSystem& files, std::unique_ptr<WindowScanner> scanner,
              std::size_t windowSize = kReadWindowSize);

    // Searches every entry of `scanList`. Only the bytes a read returned are searched, so a file
    // that cannot be opened gives one empty read window; a read that fails part-way, or a window
    // the matcher cannot search, ends the file.
    SearchOutcome run(const PathList& scanList, bool superDetective, SearchObserver& observer);

  private:
    // False when the observer asked to stop.
    bool searchFile(std::string_view path, MatchMode mode, SearchObserver& observer);

    std::unique_ptr<WindowScanner> scanner_;
    FileSearcher searcher_;  // searches with scanner_
};

}  // namespace vorlin
