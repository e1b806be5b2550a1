/*
 * A reading thread fills a ring of chunks, each one read of windowsPerChunk windows, while next()
 * hands out windows from the chunk at consumed_. produced_ and consumed_ count chunks since
 * start(); their difference is how many are ready, at most the ring size, and a chunk's slot is
 * its count modulo that size. The reader stops after a read that throws, fails or comes back short
 * (ended_). finish() waits out a read in flight and resets the counters before the file may go.
 */
#include "engine/read_ahead.h"

#include <algorithm>
#include <stdexcept>

namespace vorlin {

ReadAhead::ReadAhead(std::size_t windowSize, std::size_t windowsPerChunk, std::size_t chunks)
    : windowSize_(windowSize),
      windowsPerChunk_(std::max<std::size_t>(windowsPerChunk, 1)),
      chunks_(std::max<std::size_t>(chunks, 2)) {
    for (Chunk& chunk : chunks_) {
        chunk.bytes.resize(windowSize_ * windowsPerChunk_);
    }
}

ReadAhead::~ReadAhead() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        file_ = nullptr;
    }
    readerWake_.notify_one();
    if (thread_.joinable()) {
        thread_.join();
    }
}

bool ReadAhead::start(ReadableFile& file, std::uint64_t position) {
    if (!thread_.joinable()) {
        try {
            thread_ = std::thread([this] { readLoop(); });
        } catch (const std::system_error&) {
            return false;  // out of threads: reading in turn still works
        }
    }
    {
        std::lock_guard lock(mutex_);
        file_ = &file;
        position_ = position;
        produced_ = 0;
        consumed_ = 0;
        nextWindow_ = 0;
        pendingError_ = {};
        ended_ = false;
    }
    readerWake_.notify_one();
    return true;
}

ReadAhead::Window ReadAhead::next() {
    std::unique_lock lock(mutex_);
    // Every window of this chunk was handed out: releasing it frees its slot, and the reader may
    // be waiting on a full ring.
    if (nextWindow_ == windowsPerChunk_) {
        nextWindow_ = 0;
        ++consumed_;
        if (readerWaiting_) {
            readerWake_.notify_one();
        }
    }
    while (produced_ == consumed_) {
        // Nothing is ready and nothing will come, because the reader has stopped or finish() ran.
        if (ended_ || file_ == nullptr) {
            throw std::logic_error("a window asked for past the end of the file");
        }
        callerWaiting_ = true;
        callerWake_.wait(lock);
        callerWaiting_ = false;
    }
    const Chunk& chunk = chunks_[consumed_ % chunks_.size()];
    if (chunk.thrown) {
        std::rethrow_exception(chunk.thrown);
    }
    const std::size_t start = nextWindow_++ * windowSize_;
    // With windowSize 4 and a chunk read of 10 bytes, the windows at 0 and 4 are whole and the one
    // at 8 gets 2 bytes plus the read's error.
    if (chunk.result.bytes >= start + windowSize_) {
        return {{chunk.bytes.data() + start, windowSize_}, {}};
    }
    // The window where the read stopped: the file's last.
    const std::size_t got = chunk.result.bytes > start ? chunk.result.bytes - start : 0;
    return {{chunk.bytes.data() + start, got}, chunk.result.error};
}

void ReadAhead::finish() {
    std::unique_lock lock(mutex_);
    file_ = nullptr;
    // The reader uses the chunk and the file outside the lock, so both must stay until its read
    // returns.
    while (reading_) {
        callerWaiting_ = true;
        callerWake_.wait(lock);
        callerWaiting_ = false;
    }
    produced_ = 0;
    consumed_ = 0;
    nextWindow_ = 0;
    ended_ = false;
    for (Chunk& chunk : chunks_) {
        chunk.thrown = nullptr;
    }
}

void ReadAhead::readLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // Waits while there is no file, the file has ended, or all chunks are read and not yet
        // consumed.
        while (!quit_ && (file_ == nullptr || ended_ || produced_ - consumed_ >= chunks_.size())) {
            readerWaiting_ = true;
            readerWake_.wait(lock);
            readerWaiting_ = false;
        }
        if (quit_) {
            return;
        }
        // The chunk is free: the caller takes windows only from chunks below produced_.
        Chunk& chunk = chunks_[produced_ % chunks_.size()];
        ReadResult got;
        std::exception_ptr thrown;
        if (pendingError_) {
            // The previous read filled its chunk and failed after it: the next window is empty
            // and carries the error, as its own read would have.
            got.error = pendingError_;
            pendingError_ = {};
        } else {
            ReadableFile& file = *file_;
            const std::uint64_t position = position_;
            reading_ = true;
            lock.unlock();
            try {
                got = file.read(position, chunk.bytes);
            } catch (...) {
                thrown = std::current_exception();
            }
            lock.lock();
            reading_ = false;
        }
        // The chunk's windows are all whole, so the error is held back for an empty window in the
        // next chunk.
        if (got.error && got.bytes == chunk.bytes.size()) {
            pendingError_ = got.error;
            got.error = {};
        }
        chunk.result = got;
        chunk.thrown = thrown;
        position_ += chunk.bytes.size();
        ++produced_;
        if (thrown || got.error || got.bytes < chunk.bytes.size()) {
            ended_ = true;
        }
        if (callerWaiting_) {
            callerWake_.notify_one();
        }
    }
}

}  // namespace vorlin
