/*
 * The client side of the archive helper: ArchiveReaderClient starts a helper process when needed,
 * sends it each outer file's descriptor, and turns the records that come back into calls on an
 * ArchiveVisitor. RecordChannel owns the process and a receive buffer, and cuts the bytes into
 * records of one type byte, a 32-bit length and a payload. It fails on a hang, an oversized record
 * or a closed socket. A 'B' record hands the visitor a MemberStream that pulls 'D' chunks from the
 * same channel up to the member's 'E' record. After any failure the helper is dropped and the rest
 * of the archive is reported as not searched; the next read starts a fresh helper.
 */
#include "archive_reader/client/archive_reader_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "image_drive/client/reader_process.h"

namespace vorlin::archive {

// The helper process and the records it sends, read with a time limit: a helper that sends
// nothing for longer than its processor time allows is taken for hung.
class RecordChannel {
  public:
    explicit RecordChannel(std::chrono::milliseconds patience) : patience_(patience) {}
    ~RecordChannel() { end(); }

    bool start(const std::vector<std::string>& arguments) {
        return host::startReaderProcess(arguments, process_) == 0;
    }

    // One request byte, with the descriptor attached as SCM_RIGHTS ancillary data. MSG_NOSIGNAL
    // turns a helper that has gone into an error instead of a SIGPIPE.
    bool sendDescriptor(int descriptor) {
        char byte = kRequest;
        iovec data{&byte, 1};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
        msghdr message{};
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(header), &descriptor, sizeof descriptor);
        for (;;) {
            const ssize_t sent = ::sendmsg(process_.socket, &message, MSG_NOSIGNAL);
            // Only the whole single byte counts as sent; any other result that is not retried
            // below marks the channel failed.
            if (sent == 1) {
                return true;
            }
            if (sent < 0 && errno == EINTR) {
                continue;
            }
            if (sent < 0 && errno == EAGAIN && waitFor(POLLOUT)) {
                continue;
            }
            failed_ = true;
            return false;
        }
    }

    struct Record {
        char type = 0;
        std::string payload;
    };

    // The next record; nullopt when the helper failed, hung or broke the protocol (failed()).
    std::optional<Record> next() {
        while (!failed_) {
            // Five bytes are the header: the type, then the length read from offset 1. For
            // example, a 'D' record with a 3-byte payload needs 8 buffered bytes, and used_ then
            // advances by 8.
            if (buffer_.size() - used_ >= 5) {
                const std::string_view rest = std::string_view(buffer_).substr(used_);
                const std::uint32_t length = getU32(rest.substr(1));
                // Refusing lengths above kMaxRecord bounds how far buffer_ can grow while it waits
                // for a record's end.
                if (length > kMaxRecord) {
                    failed_ = true;
                    break;
                }
                if (rest.size() >= 5 + std::size_t{length}) {
                    Record record{rest[0], std::string(rest.substr(5, length))};
                    used_ += 5 + std::size_t{length};
                    return record;
                }
            }
            // Parsed bytes are dropped before more are read, so the buffer holds at most one
            // unfinished record and the new bytes.
            if (used_ > 0) {
                buffer_.erase(0, used_);
                used_ = 0;
            }
            char bytes[kMaxChunk];
            const ssize_t got = ::read(process_.socket, bytes, sizeof bytes);
            if (got > 0) {
                buffer_.append(bytes, static_cast<std::size_t>(got));
            } else if (got < 0 && errno == EINTR) {
            } else if (got < 0 && errno == EAGAIN) {
                // A wait that runs out is taken as a hang (kTimedOut). A read of 0, meaning the
                // helper closed its end, or any other error counts as a helper failure.
                if (!waitFor(POLLIN)) {
                    timedOut_ = true;
                    failed_ = true;
                }
            } else {
                failed_ = true;
            }
        }
        return std::nullopt;
    }

    bool failed() const { return failed_; }
    Reason failure() const { return timedOut_ ? Reason::kTimedOut : Reason::kHelperFailed; }
    int pid() const { return process_.pid; }

    void end() {
        // Either a live process or an open socket is reason enough to end the helper, which is
        // given 200 ms.
        if (process_.pid > 0 || process_.socket >= 0) {
            host::endReaderProcess(process_, std::chrono::milliseconds(200));
        }
    }

  private:
    // False when the wait ran out.
    bool waitFor(short events) {
        pollfd ready{process_.socket, events, 0};
        for (;;) {
            host::relayReaderReasons(process_);
            // Returns false both on a timeout after patience_ and on a poll error other than
            // EINTR.
            const int got = ::poll(&ready, 1, static_cast<int>(patience_.count()));
            if (got < 0 && errno == EINTR) {
                continue;
            }
            return got > 0;
        }
    }

    const std::chrono::milliseconds patience_;
    host::ReaderProcess process_;
    std::string buffer_;
    std::size_t used_ = 0;
    bool failed_ = false;
    bool timedOut_ = false;
};

// position is ignored because the member can be read only from the front. Chunks are copied until
// the buffer is full or the member ends. For example, with 4 bytes left in the chunk and a 10-byte
// buffer, 4 are copied, fill() fetches the next chunk, and 6 more come from it.
ReadResult MemberStream::read(std::uint64_t, std::span<char> buffer) {
    std::size_t placed = 0;
    while (placed < buffer.size()) {
        if (used_ == chunk_.size() && !fill()) {
            break;
        }
        const std::size_t now = std::min(buffer.size() - placed, chunk_.size() - used_);
        std::memcpy(buffer.data() + placed, chunk_.data() + used_, now);
        used_ += now;
        placed += now;
    }
    ReadResult result{placed, {}};
    // A member that ends cleanly gives only a short count; io_error is set only when it ended
    // early for a reason.
    if (ended_ && ending_ != Reason::kNone) {
        result.error = std::make_error_code(std::errc::io_error);
    }
    return result;
}

bool MemberStream::fill() {
    if (ended_) {
        return false;
    }
    std::optional<RecordChannel::Record> record = channel_.next();
    if (record && record->type == 'D') {
        chunk_ = std::move(record->payload);
        used_ = 0;
        return true;
    }
    ended_ = true;
    chunk_.clear();
    used_ = 0;
    // The helper's 'E' record carries the reason in one byte. Anything else ends the member with
    // the channel's own failure.
    if (record && record->type == 'E' && record->payload.size() == 1) {
        ending_ = static_cast<Reason>(record->payload[0]);
    } else {
        ending_ = channel_.failure();
    }
    return false;
}

void MemberStream::drain() {
    // Consumes the remaining chunks up to the member's end record, so that the next record read
    // belongs to what follows the member.
    while (fill()) {
    }
}

ArchiveReaderClient::ArchiveReaderClient(std::string program, Limits limits)
    : program_(std::move(program)), limits_(limits) {}

ArchiveReaderClient::~ArchiveReaderClient() = default;

int ArchiveReaderClient::helperPid() const {
    return channel_ ? channel_->pid() : -1;
}

bool ArchiveReaderClient::start() {
    // Processor time is the helper's own limit; waiting allows for a busy machine besides.
    channel_ = std::make_unique<RecordChannel>(std::chrono::seconds(2 * limits_.cpuSeconds + 10));
    // The helper's argument vector: its own path first, then the limits as arguments.
    std::vector<std::string> arguments{program_};
    for (std::string& argument : helperArguments(limits_)) {
        arguments.push_back(std::move(argument));
    }
    return channel_->start(arguments);
}

void ArchiveReaderClient::stop() {
    channel_.reset();
}

bool ArchiveReaderClient::read(int descriptor, ArchiveVisitor& visitor) {
    const NameChain rest{std::string()};
    // The helper is started lazily. When it cannot be started or reached, the whole archive is
    // reported as not searched, and true is returned because something was reported.
    if ((!channel_ && !start()) || !channel_->sendDescriptor(descriptor)) {
        const Reason reason = channel_ ? channel_->failure() : Reason::kHelperFailed;
        stop();
        visitor.notSearched(rest, reason);
        return true;
    }
    bool reported = false;
    for (;;) {
        std::optional<RecordChannel::Record> record = channel_->next();
        if (!record) {
            break;
        }
        const std::string_view payload = record->payload;
        if (record->type == 'Z') {
            // The answer ends: it counts as an archive when anything was reported or when the
            // helper's byte says so. The helper stays up for the next request.
            return reported || (payload.size() == 1 && payload[0] == 1);
        }
        if (record->type == 'B' && payload.size() >= 8) {
            std::optional<NameChain> names = decodeChain(payload.substr(8));
            if (!names) {
                break;
            }
            const std::uint64_t size = getU64(payload);
            MemberStream stream(*channel_, size == kUnknownSize ? 0 : size);
            reported = true;
            visitor.member(*names, stream);
            // Whatever the visitor left unread is drained here; a channel that failed meanwhile
            // ends the archive.
            stream.drain();
            if (channel_->failed()) {
                break;
            }
            continue;
        }
        if (record->type == 'N' && !payload.empty()) {
            std::optional<NameChain> names = decodeChain(payload.substr(1));
            if (!names) {
                break;
            }
            reported = true;
            visitor.notSearched(*names, static_cast<Reason>(payload[0]));
            continue;
        }
        break;  // not the protocol: the helper is not to be trusted any more
    }
    // A protocol breach leaves the channel unfailed, so it is reported as kHelperFailed.
    const Reason reason = channel_->failed() ? channel_->failure() : Reason::kHelperFailed;
    stop();
    visitor.notSearched(rest, reason);
    return true;
}

std::string archiveReaderBesideProgram() {
    std::vector<char> buffer(4096);
    // readlink does not add a terminator, so the returned length bounds the path. For
    // /opt/v/vorlin the result is /opt/v/vorlin-archive-reader; with no slash, rfind+1 is 0 and
    // only the bare name remains.
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0) {
        return "vorlin-archive-reader";
    }
    std::string program(buffer.data(), static_cast<std::size_t>(length));
    return program.substr(0, program.rfind('/') + 1) + "vorlin-archive-reader";
}

}  // namespace vorlin::archive
