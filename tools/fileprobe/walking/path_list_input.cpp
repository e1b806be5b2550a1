#include "tools/fileprobe/walking/path_list_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace vorlin::fileprobe {
namespace {

constexpr std::size_t kReadBytes = 64 * 1024;

std::string tooLong(std::size_t bytes) {
    return "a line of the list longer than " + std::to_string(bytes) + " bytes, not searched";
}

}  // namespace

PathListReader::PathListReader(Source source, bool nullSeparated)
    : source_(std::move(source)), separator_(nullSeparated ? '\0' : '\n'), buffer_(kReadBytes) {}

PathListReader PathListReader::fromStream(std::istream& input, bool nullSeparated) {
    return PathListReader(
        [&input](char* buffer, std::size_t size) -> long {
            input.read(buffer, static_cast<std::streamsize>(size));
            if (input.bad()) {
                errno = EIO;
                return -1;
            }
            return static_cast<long>(input.gcount());
        },
        nullSeparated);
}

std::optional<PathListReader> PathListReader::fromFile(const std::string& listPath,
                                                       bool nullSeparated, std::error_code& error) {
    // Not blocking in open(): a FIFO without a writer would hold the run there for good.
    const int fd = ::open(listPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = {errno, std::generic_category()};
        return std::nullopt;
    }
    const auto file = std::shared_ptr<int>(new int(fd), [](int* held) {
        ::close(*held);
        delete held;
    });
    // A pipe or FIFO is read as it comes, waiting for its writer.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    PathListReader reader(
        [file](char* buffer, std::size_t size) -> long {
            for (;;) {
                const ssize_t got = ::read(*file, buffer, size);
                if (got < 0 && errno == EINTR) {
                    continue;
                }
                return static_cast<long>(got);
            }
        },
        nullSeparated);
    // Read here rather than through a file stream, which keeps no errno: a folder opens, and
    // only its read says why it is no list.
    if (!reader.fill() && reader.error_) {
        error = reader.error_;
        return std::nullopt;
    }
    return reader;
}

// Appends what the source gives after the unread bytes; false at the end or on an error.
bool PathListReader::fill() {
    if (ended_) {
        return false;
    }
    if (begin_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    if (end_ == buffer_.size()) {
        buffer_.resize(std::min(buffer_.size() * 2, kMaxListLineBytes + kReadBytes));
    }
    const long got = source_(buffer_.data() + end_, buffer_.size() - end_);
    if (got < 0) {
        error_ = {errno, std::generic_category()};
    }
    if (got <= 0) {
        ended_ = true;
        return false;
    }
    end_ += static_cast<std::size_t>(got);
    return true;
}

std::optional<ListLine> PathListReader::next() {
    for (;;) {
        const auto from = buffer_.begin() + static_cast<std::ptrdiff_t>(begin_);
        const auto to = buffer_.begin() + static_cast<std::ptrdiff_t>(end_);
        const auto separator = std::find(from, to, separator_);
        const std::size_t length = static_cast<std::size_t>(separator - from);
        if (length > kMaxListLineBytes) {
            // Named by its beginning; the rest of it is passed over as it comes.
            ListLine line{std::string(from, from + kListLineShownBytes),
                          tooLong(kMaxListLineBytes)};
            if (separator != to) {
                begin_ += length + 1;
                return line;
            }
            for (begin_ = end_; fill();) {
                const auto filled = buffer_.begin() + static_cast<std::ptrdiff_t>(end_);
                const auto rest = std::find(buffer_.begin(), filled, separator_);
                if (rest != filled) {
                    begin_ = static_cast<std::size_t>(rest - buffer_.begin()) + 1;
                    break;
                }
                begin_ = end_;
            }
            return line;
        }
        if (separator == to && !ended_) {
            fill();
            continue;
        }
        if (length == 0) {
            if (separator == to) {
                return std::nullopt;  // the end
            }
            ++begin_;  // an empty name is passed over
            continue;
        }
        ListLine line{std::string(from, separator), {}};
        begin_ += length + (separator == to ? 0 : 1);
        if (line.name.find('\0') != std::string::npos) {
            // Opened, the name would end at its first NUL and be another file's.
            line.problem = "a name in the list that holds a NUL byte, not searched";
        }
        return line;
    }
}

}  // namespace vorlin::fileprobe
