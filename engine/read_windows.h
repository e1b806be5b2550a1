#pragma once
// Reading a file in consecutive read windows: the one loop under every search of a file (see
// file_searcher.h). Only the bytes a read returned are handed on; a pattern
// that begins in one window and ends in the next is in neither.
//
// A file longer than one window is read by a reading thread (read_ahead.h) a few windows ahead
// of the visitor, so that reading overlaps searching. The visitor still sees every step on its
// own thread in the same order; only the reads happen earlier, and a stop forgets them.
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <system_error>
#include <vector>

#include "engine/limits.h"
#include "platform/file_system.h"

namespace vorlin {

class ReadAhead;

// The reading thread reads 8 windows at a time (262,136 bytes, one read and at most one wake-up
// each), at most two such chunks ahead, and hands the windows on in place. Larger reads cost less
// system time than 4 or 2 windows; 8, 16 and 32 cost the same within the noise (bench/README.md),
// and the smaller chunk wastes less on a stop.
inline constexpr std::size_t kReadAheadWindowsPerChunk = 8;
inline constexpr std::size_t kReadAheadChunks = 2;

// What a file that cannot be opened is to the caller.
enum class UnopenedFile {
    EmptyWindow,  // one empty window, as the program searches it
    NoWindow,     // nothing; the caller reports it as unreadable
};

// Why reading stopped.
enum class WindowStop {
    EndOfFile,   // a read returned less than a whole window
    NotOpened,   // the open failed (after the empty window, if one was asked for)
    ReadFailed,  // a read failed; the bytes it returned were handed on first
    Stopped,     // the visitor asked to stop before a read
    ScanFailed,  // the visitor could not search a window
};

// Told about each step of the loop, in this order per file: openFailed (at most once), then per
// window beforeWindow, readFailed (for the last window only), window.
class WindowVisitor {
  public:
    virtual ~WindowVisitor() = default;
    virtual void openFailed(std::error_code) {}
    // Before each read; false stops the loop without reading.
    virtual bool beforeWindow() { return true; }
    virtual void readFailed(std::error_code) {}
    // A window's bytes, numbered from 1. An error stops the loop after this window.
    virtual std::error_code window(std::span<const char> bytes, std::uint64_t number) = 0;
};

struct WindowReadResult {
    WindowStop stop = WindowStop::EndOfFile;
    bool opened = false;
    std::uint64_t size = 0;  // the file's size when it was opened
    std::uint64_t bytesRead = 0;
    std::uint64_t windows = 0;  // windows handed to the visitor
    std::error_code error;      // the open, read or scan failure, if any
    bool complete() const { return opened && !error; }
};

class WindowReader {
  public:
    // `windowSize` is kReadWindowSize in the program; tests use smaller windows to reach the
    // window edges with small files. `readAhead` false reads every window on the caller's
    // thread, between its steps.
    explicit WindowReader(FileSystem& files, std::size_t windowSize = kReadWindowSize,
                          bool readAhead = true);
    ~WindowReader();
    WindowReader(WindowReader&&) noexcept;

    WindowReadResult read(std::string_view path, UnopenedFile unopened, WindowVisitor& visitor);

    std::size_t windowSize() const { return buffer_.size(); }

  private:
    FileSystem& files_;
    std::vector<char> buffer_;
    std::unique_ptr<ReadAhead> ahead_;  // null when reading on the caller's thread
};

}  // namespace vorlin
