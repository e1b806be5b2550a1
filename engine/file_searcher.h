#pragma once
// Searching one file: the read-window loop of read_windows.h with the matcher run over every
// window, each hit handed to a HitSink in reading order. The search run, explain and the
// command-line scanner are sinks; none of them drives the loop itself.
#include <cstdint>
#include <span>
#include <string_view>
#include <system_error>

#include "engine/limits.h"
#include "engine/matcher.h"
#include "engine/read_windows.h"
#include "platform/file_system.h"

namespace vorlin {

// Told about one file, in this order: openFailed (at most once), then per read window
// beforeWindow, readFailed (for the last window only), the window's hits, scanFailed (for the
// last window only).
class HitSink {
  public:
    virtual ~HitSink() = default;
    // Before each read; false stops the search without reading.
    virtual bool beforeWindow() { return true; }
    // Each window's bytes, before they are searched, for a sink that looks at a file's own
    // bytes as well (fileprobe tells archives by their first bytes, without reading again).
    virtual void windowRead(std::span<const char>, std::uint64_t /*windowNumber*/) {}
    // Window by window, and within a window in the matcher's report order (signatures in list
    // order, a wide hit before the plain one, generic words last). Windows count from 1.
    virtual void hit(const PatternHit& hit, std::uint64_t windowNumber) = 0;
    virtual void openFailed(std::error_code) {}
    // A read that failed before the end; the bytes it returned are still searched.
    virtual void readFailed(std::error_code) {}
    // The matcher could not search a window; its hits so far were handed on first.
    virtual void scanFailed(std::error_code) {}
};

// Holds one read window and searches with a scanner of the caller's (one per thread); reused for
// every file.
class FileSearcher {
  public:
    // `windowSize` is kReadWindowSize in the program; tests cut files into smaller windows to
    // exercise the window edges.
    FileSearcher(FileSystem& files, WindowScanner& scanner,
                 std::size_t windowSize = kReadWindowSize);

    // Only the bytes a read returned are searched; a failed read or scan ends the file. A file
    // that cannot be opened is one empty window or none, as `unopened` says.
    WindowReadResult search(std::string_view path, MatchMode mode, UnopenedFile unopened,
                            HitSink& sink);

    const Matcher& matcher() const { return scanner_.matcher(); }

  private:
    WindowReader reader_;
    WindowScanner& scanner_;
};

}  // namespace vorlin
