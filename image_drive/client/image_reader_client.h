#pragma once
// The image drive's link to its reader process, vorlin-image-reader.
//
// One reader per image drive. It is started at the first request (posix_spawn, no shell: the
// image path is one argument, never interpreted), answers the framed requests of
// image_protocol.h, and is restarted by the next request after it died. Every request has a
// time limit; a reader that misses it is killed and the request fails with
// ImageError::reader_timed_out, one that dies or answers nonsense fails it with reader_failed.
// After `failuresBeforeGivingUp` such failures in a row the drive stops starting readers, so
// that an image that kills every reader costs a few time limits, not one per file.
//
// Handles of open files belong to one reader: each start begins a new generation, and a handle
// of an earlier generation is reopened the way it was opened, by its listed address or by path
// (ImageFileSystem does that).
//
// The client is safe to share between threads; requests are answered one at a time.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "image_drive/client/image_drive.h"
#include "image_drive/protocol/image_protocol.h"
#include "platform/file_system.h"

namespace vorlin::host {

class ImageReaderClient {
  public:
    ImageReaderClient(ImageLocation image, ImageReaderSettings settings);
    ~ImageReaderClient();
    ImageReaderClient(const ImageReaderClient&) = delete;
    ImageReaderClient& operator=(const ImageReaderClient&) = delete;

    const ImageLocation& image() const { return image_; }

    // Starts the reader when none runs. Empty when a file system was found; otherwise why not
    // (ImageError values). The reader names the image and the reason on standard error.
    std::error_code start();
    // The reader's own words on what it opened, or why not.
    std::string description();
    // The image file the first reader opened; all zero before one has.
    image::FileIdentity imageIdentity();

    struct ListResult {
        std::vector<image::ListedEntry> entries;
        std::uint64_t identity = 0;  // the folder's, see image::Listing
        std::error_code error;
    };
    ListResult list(std::string_view path);

    struct OpenFileResult {
        std::uint32_t handle = 0;
        std::uint64_t size = 0;
        std::uint64_t generation = 0;  // the reader that gave the handle
        std::vector<image::Run> runs;  // see image::Opened, as the reader sent them
        std::error_code error;
    };
    OpenFileResult open(std::string_view path);
    // Opens the entry a listing gave `address` for (image::ListedEntry::address).
    OpenFileResult openEntry(std::uint64_t address);

    // Reads at the 0-based `offset` of an open file; `generation` as open() gave it. A handle
    // of a reader that is gone fails with ESTALE before anything is asked.
    ReadResult read(std::uint32_t handle, std::uint64_t generation, std::uint64_t offset,
                    std::span<char> buffer);
    void close(std::uint32_t handle, std::uint64_t generation);

    // Process id of the running reader, 0 when none runs (for tests).
    int readerProcessId();

  private:
    std::error_code startLocked();
    void stopLocked();
    // Sends one request and waits for its reply payload under the time limit; the reply is
    // valid until the next exchange.
    std::error_code exchangeLocked(const std::string& request, std::string_view& reply);
    std::error_code failLocked(std::error_code error);
    OpenFileResult openLocked(const std::string& request);
    void relayReasonsLocked();

    ImageLocation image_;
    ImageReaderSettings settings_;
    std::mutex mutex_;
    int pid_ = -1;
    int socket_ = -1;  // the reader's standard input and output
    int errors_ = -1;  // the reader's standard error, relayed to ours (reader_process.h)
    image::FrameReader frames_;
    std::uint64_t generation_ = 0;
    unsigned unansweredCloses_ = 0;  // close requests whose replies are still on the way
    unsigned failuresInARow_ = 0;
    std::error_code openError_;  // the last start's outcome when it found no file system
    std::string description_;
    std::optional<image::FileIdentity> identity_;  // as the first reader opened the image
};

}  // namespace vorlin::host
