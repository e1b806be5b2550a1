#pragma once
// A reading thread that fills the next read windows of one file while the caller searches the
// current one (see read_windows.h). It reads several consecutive windows with one read (a
// chunk), so that the kernel is entered and the thread woken once per chunk rather than once per
// window, and stops at the first read that fails or returns less than it asked for. The caller
// takes the windows in order, each the bytes its own read of that window would have returned: a
// whole window while the chunk's read reached past its end, else the bytes up to where the read
// stopped and that read's error, as the file's last window. Nothing is told from the reading
// thread, so what the caller reports is the same as without it. Reads run at most `chunks`
// chunks ahead; a stop forgets them.
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/file_system.h"

namespace vorlin {

class ReadAhead {
  public:
    ReadAhead(std::size_t windowSize, std::size_t windowsPerChunk, std::size_t chunks);
    ~ReadAhead();  // ends the reading thread
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Reads `file` from the 1-based `position` on, window after window. The file must outlive
    // the matching finish(); nothing else may use it meanwhile. False when no reading thread
    // could be started (the caller then reads in turn).
    bool start(ReadableFile& file, std::uint64_t position);

    struct Window {
        std::span<const char> bytes;  // valid until the next call of next() or finish()
        std::error_code error;        // the read's own error, as ReadableFile::read gives it
    };
    // The next window in file order, waiting for its read. An exception the read threw is
    // thrown here. Never called after a window that ended the file.
    Window next();

    // Waits for a read in flight and forgets the windows read ahead; the file may then go.
    void finish();

  private:
    struct Chunk {
        std::vector<char> bytes;
        ReadResult result;
        std::exception_ptr thrown;
    };

    void readLoop();

    const std::size_t windowSize_;
    const std::size_t windowsPerChunk_;
    std::vector<Chunk> chunks_;

    std::mutex mutex_;
    std::condition_variable readerWake_;
    std::condition_variable callerWake_;
    // All under mutex_. Chunks numbered from 0 since start(): produced_ have been read,
    // consumed_ handed back; the caller takes windows from chunk consumed_, the next one at
    // nextWindow_ within it.
    ReadableFile* file_ = nullptr;
    std::uint64_t position_ = 0;
    std::uint64_t produced_ = 0;
    std::uint64_t consumed_ = 0;
    std::size_t nextWindow_ = 0;
    std::error_code pendingError_;  // of a read that filled its chunk and then failed
    bool ended_ = false;            // a read ended the file: no more reads
    bool reading_ = false;          // a read is in flight, outside the lock
    bool readerWaiting_ = false;
    bool callerWaiting_ = false;
    bool quit_ = false;

    std::thread thread_;  // started at the first start()
};

}  // namespace vorlin
