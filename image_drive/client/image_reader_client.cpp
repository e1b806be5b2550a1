/*
 * Talks to a separate image reader process over a socket, one framed request and one framed reply
 * at a time, all under mutex_. startLocked launches the reader on first use and checks the Ready
 * frame it sends first. Each public call then sends a request through exchangeLocked, which waits
 * up to the time limit for a reply while relaying the reader's error pipe. A failure stops the
 * process and counts toward failuresBeforeGivingUp, and a later call starts a new reader.
 * generation_ changes with each start, so handles from an earlier process read as ESTALE; closes
 * are sent without waiting and their replies skipped later.
 */
#include "image_drive/client/image_reader_client.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "image_drive/client/reader_process.h"
#include "image_drive/protocol/image_errors.h"

namespace vorlin::host {
namespace {

using Clock = std::chrono::steady_clock;

// How much one read from the reader's socket may take in.
constexpr std::size_t kReceiveChunk = 512 * 1024;
// How long a reader that closed its socket may take to end by itself before it is killed.
constexpr std::chrono::milliseconds kReaderEndGrace{1000};
// Said when the reader's confinement killed it (a parser fault an image set off, most likely).
constexpr const char* kRefusedActionReason =
    "the image reader was stopped for an action it may not take";

// Any status value not named in the switch falls through to reader_failed.
std::error_code statusError(image::Status status) {
    switch (status) {
        case image::Status::ok:
            return {};
        case image::Status::not_found:
            return std::make_error_code(std::errc::no_such_file_or_directory);
        case image::Status::not_a_folder:
            return std::make_error_code(std::errc::not_a_directory);
        case image::Status::is_a_folder:
            return std::make_error_code(std::errc::is_a_directory);
        case image::Status::read_error:
            return std::make_error_code(std::errc::io_error);
        case image::Status::bad_request:
            return std::make_error_code(std::errc::invalid_argument);
        case image::Status::unreadable_image:
            return ImageError::unreadable_image;
        case image::Status::no_file_system:
            return ImageError::no_file_system;
        case image::Status::compressed_volume:
            return ImageError::compressed_volume;
        case image::Status::too_many_open:
            return std::make_error_code(std::errc::too_many_files_open);
    }
    return ImageError::reader_failed;
}

// Sends all of bytes, retrying after EINTR and, when the socket is full (EAGAIN), polling for room
// until deadline; false on timeout or any other error. MSG_NOSIGNAL keeps a closed socket from
// raising SIGPIPE.
bool writeAll(int fd, std::string_view bytes, Clock::time_point deadline) {
    while (!bytes.empty()) {
        const ssize_t written = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
            continue;
        }
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0 && errno == EAGAIN) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                return false;
            }
            pollfd waiting{fd, POLLOUT, 0};
            ::poll(&waiting, 1, static_cast<int>(left.count()));
            continue;
        }
        return false;
    }
    return true;
}

}  // namespace

ImageReaderClient::ImageReaderClient(ImageLocation image, ImageReaderSettings settings)
    : image_(std::move(image)), settings_(std::move(settings)) {}

ImageReaderClient::~ImageReaderClient() {
    std::lock_guard lock(mutex_);
    stopLocked();
}

// The frame buffer and the count of pending closes belong to the old stream and would misparse a
// new reader's frames, so they are reset here. identity_ and generation_ are kept on purpose.
void ImageReaderClient::stopLocked() {
    ReaderProcess process{pid_, socket_, errors_};
    if (endReaderProcess(process, kReaderEndGrace) == ReaderEnding::refused_action) {
        std::fprintf(stderr, "vorlin: %s: %s\n", image_.imagePath.c_str(), kRefusedActionReason);
    }
    pid_ = -1;
    socket_ = -1;
    errors_ = -1;
    frames_ = image::FrameReader();
    unansweredCloses_ = 0;
}

// Returns the error it was given, so callers can write return failLocked(x).
std::error_code ImageReaderClient::failLocked(std::error_code error) {
    stopLocked();
    ++failuresInARow_;
    return error;
}

// While a reader runs, this returns the error it opened the image with, so a reader that found no
// file system answers every call with that error. After failuresBeforeGivingUp failures in a row
// (0 meaning no limit), no new reader is started.
std::error_code ImageReaderClient::startLocked() {
    if (pid_ > 0) {
        return openError_;
    }
    if (settings_.failuresBeforeGivingUp > 0 &&
        failuresInARow_ >= settings_.failuresBeforeGivingUp) {
        return ImageError::reader_failed;
    }
    // For program p with extra argument -v, image /x.img and partition 2, this gives p -v --
    // /x.img 2.
    std::vector<std::string> arguments{settings_.program};
    arguments.insert(arguments.end(), settings_.extraArguments.begin(),
                     settings_.extraArguments.end());
    arguments.push_back("--");
    arguments.push_back(image_.imagePath);
    if (image_.partition) {
        arguments.push_back(std::to_string(*image_.partition));
    }
    ReaderProcess process;
    if (const int error = startReaderProcess(arguments, process); error != 0) {
        std::fprintf(stderr, "vorlin: %s: the disk image reader %s could not be started: %s\n",
                     image_.imagePath.c_str(), settings_.program.c_str(), std::strerror(error));
        ++failuresInARow_;
        return ImageError::reader_missing;
    }
    pid_ = process.pid;
    socket_ = process.socket;
    errors_ = process.errors;
    // Changed before the first exchange, so every handle from the previous process stops matching.
    ++generation_;

    std::string_view reply;
    // An empty request sends nothing: the reader speaks first, with its Ready frame.
    const std::error_code error = exchangeLocked({}, reply);
    if (error) {
        // exchangeLocked has already stopped the reader and counted the failure.
        return error;
    }
    const std::optional<image::Ready> ready = image::decodeReady(reply);
    if (!ready) {
        return failLocked(ImageError::reader_failed);
    }
    description_ = ready->description;
    openError_ = statusError(ready->status);
    // A reader started again (after a crash) must read the image the first one listed: one
    // renamed over or replaced since holds other files at other places.
    if (!identity_) {
        identity_ = ready->image;
    } else if (*identity_ != ready->image) {
        openError_ = ImageError::image_replaced;
    }
    // A reader that found nothing to read stays up, answering the same error without reopening.
    return openError_;
}

// reply refers to bytes held by frames_, so callers decode it before the next exchange.
std::error_code ImageReaderClient::exchangeLocked(const std::string& request,
                                                  std::string_view& reply) {
    const Clock::time_point deadline = Clock::now() + settings_.timeLimit;
    if (!request.empty() && !writeAll(socket_, image::frame(request), deadline)) {
        // A write that ran out of time reports a timeout; any other write failure reports a failed
        // reader.
        return failLocked(Clock::now() >= deadline ? ImageError::reader_timed_out
                                                   : ImageError::reader_failed);
    }
    for (;;) {
        if (std::optional<std::string_view> payload = frames_.nextView()) {
            // Replies to earlier closes arrive first, in order. Each must decode as Closed and is
            // then dropped, so with two closes pending, the third frame is this request's reply.
            if (unansweredCloses_ > 0) {
                --unansweredCloses_;
                if (!image::decodeClosed(*payload)) {
                    return failLocked(ImageError::reader_failed);
                }
                continue;
            }
            reply = *payload;
            return {};
        }
        if (frames_.broken()) {
            return failLocked(ImageError::reader_failed);
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return failLocked(ImageError::reader_timed_out);
        }
        // The error pipe is watched alongside the socket, so the reader's messages are relayed
        // while the reply is awaited.
        pollfd waiting[2] = {{socket_, POLLIN, 0}, {errors_, POLLIN, 0}};
        const int ready = ::poll(waiting, 2, static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR) {
            return failLocked(ImageError::reader_failed);
        }
        if (waiting[1].revents != 0) {
            relayReasonsLocked();
        }
        // EINTR, a poll timeout, or activity only on the error pipe go back round the loop; the
        // deadline check above ends the wait.
        if (ready <= 0 || waiting[0].revents == 0) {
            continue;
        }
        // Read straight into the frame buffer: a reply's data is copied once, to the caller.
        char* room = frames_.reserve(kReceiveChunk);
        const ssize_t got = ::read(socket_, room, kReceiveChunk);
        frames_.commit(got > 0 ? static_cast<std::size_t>(got) : 0);
        if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) {
            return failLocked(ImageError::reader_failed);  // it died or closed its output
        }
    }
}

// relayReaderReasons may change the error descriptor, so it is copied back.
void ImageReaderClient::relayReasonsLocked() {
    ReaderProcess process{pid_, socket_, errors_};
    relayReaderReasons(process);
    errors_ = process.errors;
}

std::error_code ImageReaderClient::start() {
    std::lock_guard lock(mutex_);
    return startLocked();
}

std::string ImageReaderClient::description() {
    std::lock_guard lock(mutex_);
    // The start error is ignored here: description_ stays as the last started reader left it, or
    // empty.
    startLocked();
    return description_;
}

ImageReaderClient::ListResult ImageReaderClient::list(std::string_view path) {
    std::lock_guard lock(mutex_);
    ListResult result;
    if ((result.error = startLocked())) {
        return result;
    }
    std::string_view reply;
    if ((result.error =
             exchangeLocked(image::encode(image::ListRequest{std::string(path)}), reply))) {
        return result;
    }
    std::optional<image::Listing> listing = image::decodeListing(reply);
    if (!listing) {
        result.error = failLocked(ImageError::reader_failed);
        return result;
    }
    // Any reply that decodes shows the reader works, even a not_found, so the failure count
    // restarts.
    failuresInARow_ = 0;
    result.error = statusError(listing->status);
    // Entries and identity are filled only on success.
    if (!result.error) {
        result.entries = std::move(listing->entries);
        result.identity = listing->identity;
    }
    return result;
}

image::FileIdentity ImageReaderClient::imageIdentity() {
    const std::lock_guard lock(mutex_);
    // A zeroed FileIdentity until a reader has first reported the image.
    return identity_.value_or(image::FileIdentity{});
}

ImageReaderClient::OpenFileResult ImageReaderClient::open(std::string_view path) {
    std::lock_guard lock(mutex_);
    return openLocked(image::encode(image::OpenRequest{std::string(path)}));
}

ImageReaderClient::OpenFileResult ImageReaderClient::openEntry(std::uint64_t address) {
    std::lock_guard lock(mutex_);
    return openLocked(image::encode(image::OpenEntryRequest{address}));
}

ImageReaderClient::OpenFileResult ImageReaderClient::openLocked(const std::string& request) {
    OpenFileResult result;
    if ((result.error = startLocked())) {
        return result;
    }
    std::string_view reply;
    if ((result.error = exchangeLocked(request, reply))) {
        return result;
    }
    std::optional<image::Opened> opened = image::decodeOpened(reply);
    if (!opened) {
        result.error = failLocked(ImageError::reader_failed);
        return result;
    }
    failuresInARow_ = 0;
    result.error = statusError(opened->status);
    result.handle = opened->handle;
    result.size = opened->size;
    // The caller keeps this generation with the handle and passes both to read and close.
    result.generation = generation_;
    result.runs = std::move(opened->runs);
    return result;
}

ReadResult ImageReaderClient::read(std::uint32_t handle, std::uint64_t generation,
                                   std::uint64_t offset, std::span<char> buffer) {
    std::lock_guard lock(mutex_);
    ReadResult result;
    // A handle from a reader since stopped or restarted gets ESTALE without reaching the new
    // process, whose handle numbers may mean other files.
    if (pid_ <= 0 || generation != generation_) {
        result.error = std::error_code(ESTALE, std::generic_category());
        return result;
    }
    // Large buffers go as several requests of at most kMaxReadLength each, at offset plus the
    // bytes read so far. A buffer of 2.5 times that limit takes two full requests and a half one.
    while (result.bytes < buffer.size()) {
        const std::size_t want =
            std::min<std::size_t>(buffer.size() - result.bytes, image::kMaxReadLength);
        std::string_view reply;
        const image::ReadRequest request{handle, offset + result.bytes,
                                         static_cast<std::uint32_t>(want)};
        if ((result.error = exchangeLocked(image::encode(request), reply))) {
            return result;
        }
        const std::optional<image::DataView> data = image::decodeDataView(reply);
        // More bytes than asked would overrun buffer, so such a reply counts as a broken reader.
        if (!data || data->bytes.size() > want) {
            result.error = failLocked(ImageError::reader_failed);
            return result;
        }
        failuresInARow_ = 0;
        // A failed read may still carry the bytes read before the failure.
        std::memcpy(buffer.data() + result.bytes, data->bytes.data(), data->bytes.size());
        result.bytes += data->bytes.size();
        if ((result.error = statusError(data->status))) {
            return result;
        }
        // A short reply with ok status ends the loop; result.bytes then tells the caller how much
        // arrived.
        if (data->bytes.size() < want) {
            break;  // the end of the file
        }
    }
    return result;
}

// The reply is not waited for: it is taken off the stream before the next request's reply, so
// closing a file costs no round trip of its own.
void ImageReaderClient::close(std::uint32_t handle, std::uint64_t generation) {
    // Nothing is sent for a handle of an earlier process, since its reader is gone.
    std::lock_guard lock(mutex_);
    if (pid_ <= 0 || generation != generation_) {
        return;
    }
    const Clock::time_point deadline = Clock::now() + settings_.timeLimit;
    // A failed write stops the reader, so handles from this generation become stale.
    if (!writeAll(socket_, image::frame(image::encode(image::CloseRequest{handle})), deadline)) {
        failLocked(ImageError::reader_failed);
        return;
    }
    // Counted only after the request is fully written, so exchangeLocked skips exactly one Closed
    // frame for it.
    ++unansweredCloses_;
}

int ImageReaderClient::readerProcessId() {
    std::lock_guard lock(mutex_);
    // 0 when no reader runs.
    return pid_ > 0 ? pid_ : 0;
}

}  // namespace vorlin::host
