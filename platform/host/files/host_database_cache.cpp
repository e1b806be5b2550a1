#include "platform/host/files/host_database_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <system_error>
#include <vector>

namespace vorlin {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kEntrySuffix = ".hsdb";
// An entry for the largest signature database is some tens of megabytes; anything far larger is
// not one of ours.
constexpr std::uint64_t kMaxEntryBytes = 1024ull * 1024 * 1024;
constexpr std::chrono::hours kStaleTemporary{1};

bool isKey(std::string_view key) {
    return !key.empty() && key.size() <= 128 && std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               c == '-' || c == '_';
    });
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

std::string modeText(const struct stat& info) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    return text;
}

// Why someone other than this user (or root, for the folders above) could change what `info`
// describes; empty when nobody could. A sticky folder such as /tmp lets others add names but not
// replace ours, which is all the folders above the cache must ensure.
std::string whyOthersMayWrite(const struct stat& info, const std::string& what, bool above) {
    const uid_t user = ::geteuid();
    if (info.st_uid != user && !(above && info.st_uid == 0)) {
        return what + " belongs to another user (uid " + std::to_string(info.st_uid) + ")";
    }
    const bool sharedWrite = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    if (sharedWrite && !(above && S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX))) {
        return what + " may be written by others (mode " + modeText(info) + ")";
    }
    return {};
}

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }

  private:
    int fd_;
};

// Makes the missing folders of `folder` for this user alone, whatever the umask.
std::error_code makeFolders(const fs::path& folder) {
    fs::path made;
    for (const fs::path& part : folder) {
        made /= part;
        if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST) {
            return {errno, std::generic_category()};
        }
    }
    return {};
}

}  // namespace

HostDatabaseCache::HostDatabaseCache(fs::path folder, std::size_t entriesKept, CacheRefusal refused)
    : folder_(std::move(folder)),
      entriesKept_(std::max<std::size_t>(entriesKept, 1)),
      refused_(std::move(refused)) {}

void HostDatabaseCache::refuse(const std::string& reason) {
    if (!told_ && refused_) {
        refused_(folder_.string() + ": compiled signatures not kept here, since " + reason);
    }
    told_ = true;
}

int HostDatabaseCache::openTrustedFolder() {
    std::error_code error;
    const fs::path real = fs::canonical(folder_, error);
    if (error) {
        return -1;  // not made yet: nothing to load
    }
    // Every folder from the root down: a folder above that others may write in lets them put
    // another folder in place of the cache.
    fs::path walked;
    struct stat info {};
    for (auto part = real.begin(); part != real.end(); ++part) {
        walked /= *part;
        if (::lstat(walked.c_str(), &info) != 0) {
            return -1;
        }
        const bool above = std::next(part) != real.end();
        const std::string why = whyOthersMayWrite(
            info, (above ? "the folder above it " : "the folder ") + walked.string(), above);
        if (!why.empty()) {
            refuse(why);
            return -1;
        }
    }
    const int fd = ::open(real.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat opened {};
    if (fd >= 0 && (::fstat(fd, &opened) != 0 || opened.st_dev != info.st_dev ||
                    opened.st_ino != info.st_ino)) {
        ::close(fd);
        refuse("the folder changed while it was checked");
        return -1;
    }
    return fd;
}

std::optional<fs::path> HostDatabaseCache::userFolder() {
    // XDG_CACHE_HOME must be an absolute path; a relative one is ignored, as XDG asks.
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && xdg[0] == '/') {
        return fs::path(xdg) / "vorlin";
    }
    if (const char* home = std::getenv("HOME"); home && home[0] != '\0') {
        return fs::path(home) / ".cache" / "vorlin";
    }
    return std::nullopt;
}

std::optional<std::string> HostDatabaseCache::load(std::string_view key) {
    if (!isKey(key)) {
        return std::nullopt;
    }
    const FileDescriptor folder(openTrustedFolder());
    if (folder.get() < 0) {
        return std::nullopt;
    }
    const std::string name = std::string(key) + std::string(kEntrySuffix);
    const FileDescriptor entry(
        ::openat(folder.get(), name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (entry.get() < 0) {
        if (errno == ELOOP) {
            refuse("the entry " + name + " is a symbolic link");
        }
        return std::nullopt;
    }
    struct stat info {};
    if (::fstat(entry.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::uint64_t>(info.st_size) > kMaxEntryBytes) {
        return std::nullopt;
    }
    if (const std::string why = whyOthersMayWrite(info, "the entry " + name, false); !why.empty()) {
        refuse(why);
        return std::nullopt;
    }
    std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(entry.get(), bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);  // a shorter file is caught by the reader's check
    // Marks the entry as used, so that pruning removes the ones not used for longest.
    ::futimens(entry.get(), nullptr);
    return bytes;
}

void HostDatabaseCache::store(std::string_view key, std::string_view bytes) {
    if (!isKey(key)) {
        return;
    }
    if (makeFolders(folder_)) {
        return;
    }
    const FileDescriptor folder(openTrustedFolder());
    if (folder.get() < 0) {
        return;
    }
    std::string temporary = (folder_ / (std::string(key) + ".XXXXXX")).string();
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    const fs::path entry = folder_ / (std::string(key) + std::string(kEntrySuffix));
    if (!written || !closed || ::rename(temporary.c_str(), entry.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return;
    }
    // The rename is durable once the folder is synced too.
    ::fsync(folder.get());
    removeOldest();
}

std::unique_ptr<DatabaseCache> makeUserDatabaseCache(CacheRefusal refused) {
    if (const std::optional<fs::path> folder = HostDatabaseCache::userFolder()) {
        return std::make_unique<HostDatabaseCache>(*folder, 4, std::move(refused));
    }
    return nullptr;
}

std::unique_ptr<DatabaseCache> makeDatabaseCacheIn(const fs::path& folder, std::error_code& error,
                                                   CacheRefusal refused) {
    error.clear();
    const fs::path absolute = fs::absolute(folder, error);
    if (error) {
        return nullptr;
    }
    error = makeFolders(absolute);
    if (error) {
        return nullptr;
    }
    if (!fs::is_directory(absolute, error)) {
        error = error ? error : std::make_error_code(std::errc::not_a_directory);
        return nullptr;
    }
    // Entries are made and renamed inside it, which needs write and search rights.
    if (::access(absolute.c_str(), W_OK | X_OK) != 0) {
        error = {errno, std::generic_category()};
        return nullptr;
    }
    return std::make_unique<HostDatabaseCache>(absolute, 4, std::move(refused));
}

void HostDatabaseCache::removeOldest() {
    struct Entry {
        fs::path path;
        fs::file_time_type modified;
    };
    std::vector<Entry> entries;
    std::error_code error;
    // Another program may be pruning the same folder; an entry that vanishes is simply gone.
    try {
        for (const fs::directory_entry& item : fs::directory_iterator(folder_, error)) {
            const fs::path& path = item.path();
            if (!item.is_regular_file(error)) {
                continue;
            }
            if (path.extension() != kEntrySuffix) {
                // The temporary file of a store that was killed half-way: no store takes an hour.
                if (item.last_write_time(error) <
                    fs::file_time_type::clock::now() - kStaleTemporary) {
                    fs::remove(path, error);
                }
                continue;
            }
            entries.push_back({path, item.last_write_time(error)});
        }
    } catch (const fs::filesystem_error&) {
        return;
    }
    if (entries.size() <= entriesKept_) {
        return;
    }
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.modified > b.modified; });
    for (std::size_t i = entriesKept_; i < entries.size(); ++i) {
        fs::remove(entries[i].path, error);
    }
}

}  // namespace vorlin
