#include "platform/host/files/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "platform/host/files/pseudo_file_systems.h"

namespace vorlin::host {
namespace {

constexpr mode_t kNewFileMode = 0644;

std::error_code lastError() {
    return {errno, std::generic_category()};
}

std::error_code errorFor(std::errc code) {
    return std::make_error_code(code);
}

// The error for something that exists but is not a regular file.
std::error_code notRegularError(mode_t mode) {
    return errorFor(S_ISDIR(mode) ? std::errc::is_a_directory : std::errc::not_supported);
}

void closeQuietly(int fd) {
    ::close(fd);
}

// Opens `hostPath` with `flags` (plus non-blocking) if it is a regular file, then makes the
// descriptor blocking again. Returns the descriptor and its status, or the error.
std::error_code openRegular(const std::string& hostPath, int flags, int& fd, struct stat& info) {
    fd = -1;
    const bool followsLink = !(flags & O_NOFOLLOW);
    if ((followsLink ? ::stat(hostPath.c_str(), &info) : ::lstat(hostPath.c_str(), &info)) == 0) {
        if (S_ISLNK(info.st_mode)) {
            return errorFor(std::errc::too_many_symbolic_link_levels);
        }
        if (!S_ISREG(info.st_mode)) {
            return notRegularError(info.st_mode);
        }
    } else if (errno != ENOENT || !(flags & O_CREAT)) {
        return lastError();
    }
    do {
        fd = ::open(hostPath.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, kNewFileMode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // A socket that appeared since the check cannot be opened at all.
        return errno == ENXIO ? errorFor(std::errc::not_supported) : lastError();
    }
    if (::fstat(fd, &info) != 0) {
        const std::error_code error = lastError();
        closeQuietly(fd);
        return error;
    }
    if (!S_ISREG(info.st_mode)) {
        closeQuietly(fd);
        return notRegularError(info.st_mode);
    }
    // A "file" of a kernel pseudo file system (/proc, /sys, ...) is an interface, not data:
    // reading one may block for good or have effects. Refused as the walk refuses its folders.
    struct statfs fileSystem {};
    if (::fstatfs(fd, &fileSystem) == 0 &&
        isPseudoFileSystemType(static_cast<unsigned long>(fileSystem.f_type))) {
        closeQuietly(fd);
        return errorFor(std::errc::not_supported);
    }
    const int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) < 0) {
        const std::error_code error = lastError();
        closeQuietly(fd);
        return error;
    }
    return {};
}

class HostReadableFile : public ReadableFile {
  public:
    HostReadableFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    ~HostReadableFile() override { closeQuietly(fd_); }
    HostReadableFile(const HostReadableFile&) = delete;
    HostReadableFile& operator=(const HostReadableFile&) = delete;

    ReadResult read(std::uint64_t position, std::span<char> buffer) override {
        if (position == 0) {
            return {0, errorFor(std::errc::invalid_argument)};
        }
        const std::uint64_t start = position - 1;
        if (start > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) - buffer.size()) {
            return {0, errorFor(std::errc::invalid_argument)};
        }
        std::size_t done = 0;
        while (done < buffer.size()) {
            const ssize_t count = ::pread(fd_, buffer.data() + done, buffer.size() - done,
                                          static_cast<off_t>(start + done));
            if (count < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return {done, lastError()};
            }
            if (count == 0) {
                break;
            }
            done += static_cast<std::size_t>(count);
        }
        return {done, {}};
    }

    std::uint64_t size() const override { return size_; }

  private:
    int fd_;
    std::uint64_t size_;
};

class HostAppendableFile : public AppendableFile {
  public:
    HostAppendableFile(int fd, off_t originalLength) : fd_(fd), originalLength_(originalLength) {}
    ~HostAppendableFile() override {
        if (fd_ >= 0) {
            closeQuietly(fd_);
        }
    }
    HostAppendableFile(const HostAppendableFile&) = delete;
    HostAppendableFile& operator=(const HostAppendableFile&) = delete;

    std::error_code write(std::string_view bytes) override {
        if (fd_ < 0) {
            return errorFor(std::errc::bad_file_descriptor);
        }
        while (!bytes.empty()) {
            const ssize_t count = ::write(fd_, bytes.data(), bytes.size());
            if (count < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return lastError();
            }
            bytes.remove_prefix(static_cast<std::size_t>(count));
        }
        return {};
    }

    std::error_code restoreOriginalLength() override {
        if (fd_ < 0) {
            return errorFor(std::errc::bad_file_descriptor);
        }
        while (::ftruncate(fd_, originalLength_) != 0) {
            if (errno != EINTR) {
                return lastError();
            }
        }
        return {};
    }

    std::error_code close() override {
        if (fd_ < 0) {
            return {};
        }
        const int fd = fd_;
        fd_ = -1;
        // The descriptor is gone even when close reports an error; never retry it.
        return ::close(fd) == 0 ? std::error_code() : lastError();
    }

  private:
    int fd_;
    off_t originalLength_;
};

}  // namespace

OpenResult openHostFileForRead(const std::string& hostPath) {
    int fd = -1;
    struct stat info {};
    if (std::error_code error = openRegular(hostPath, O_RDONLY, fd, info)) {
        return {nullptr, error};
    }
    return {std::make_unique<HostReadableFile>(fd, static_cast<std::uint64_t>(info.st_size)), {}};
}

AppendResult openHostFileForAppend(const std::string& hostPath) {
    int fd = -1;
    struct stat info {};
    // A final link is not written through: it may lead anywhere (a file of another program, one
    // outside the desktop); the folders on the way may be links, as a Wine prefix's desktop is.
    if (std::error_code error =
            openRegular(hostPath, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW, fd, info)) {
        return {nullptr, error};
    }
    return {std::make_unique<HostAppendableFile>(fd, info.st_size), {}};
}

}  // namespace vorlin::host
