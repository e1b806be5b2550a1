#pragma once
// Reads one file in read windows exactly as the search run does (32,767 bytes each, only the
// bytes read are searched, a pattern straddling two windows is not found) and hands every hit to
// the caller with the number of the window it was found in.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "engine/limits.h"
#include "engine/matcher.h"
#include "engine/read_windows.h"
#include "platform/file_system.h"

namespace vorlin::fileprobe {

struct Finding {
    HitKind kind;
    std::uint32_t index;         // into the signatures, or into the generic words
    std::uint64_t windowNumber;  // the read window, counted from 1
    bool operator==(const Finding&) const = default;
};

// Called for every hit, in reading order: window by window, and within a window in the
// matcher's report order (signatures in list order, a wide hit before the plain one, generic
// words last).
using FindingSink = std::function<void(const Finding&)>;

struct ProbeResult {
    bool opened = false;     // false: nothing was read or searched
    std::uint64_t size = 0;  // the file's size when it was opened
    std::uint64_t bytesRead = 0;
    std::uint64_t windows = 0;  // read windows searched
    // The open failure, a read that failed before the end, or a window the matcher could not
    // search.
    std::error_code error;
    bool complete() const { return opened && !error; }
};

class FileProber {
  public:
    FileProber(FileSystem& files, const Matcher& matcher, std::size_t windowSize = kReadWindowSize);
    // With a scanner of the caller's choosing (tests hand in one that fails).
    FileProber(FileSystem& files, std::unique_ptr<WindowScanner> scanner,
               std::size_t windowSize = kReadWindowSize);

    // Unlike the search run, a file that cannot be opened is not searched as an empty window:
    // the caller reports it as unreadable rather than clean.
    ProbeResult probe(std::string_view path, MatchMode mode, const FindingSink& sink);

  private:
    WindowReader reader_;
    std::unique_ptr<WindowScanner> scanner_;
};

// Why a file could not be read, in words for the user.
std::string readProblemText(std::error_code error);

}  // namespace vorlin::fileprobe
