/*
 * Stores and loads byte strings under short keys as "<key>.hsdb" files in one folder. store writes
 * a mkostemp temporary, syncs it, renames it over the entry, syncs the folder and then prunes.
 * load opens without following links, reads at most kMaxEntryBytes and touches the modification
 * time, which removeOldest sorts by to delete all but the newest entriesKept_ entries.
 * removeOldest also clears stale temporaries. The factory functions choose the folder from the
 * environment or check a caller's folder for write rights.
 */
#include "platform/host/host_database_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <system_error>
#include <vector>

namespace vorlin {
namespace {

namespace fs = std::filesystem;

// Temporaries end in six random characters instead, which is how removeOldest tells them from
// entries.
constexpr std::string_view kEntrySuffix = ".hsdb";
// An entry for the largest signature database is some tens of megabytes; anything far larger is
// not one of ours.
constexpr std::uint64_t kMaxEntryBytes = 1024ull * 1024 * 1024;
constexpr std::chrono::hours kStaleTemporary{1};

// One to 128 characters from 0-9, a-z, A-Z, '-' and '_', so no slash or dot from a key can lead a
// path out of folder_; with any other key, load returns nullopt and store does nothing.
bool isKey(std::string_view key) {
    return !key.empty() && key.size() <= 128 && std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               c == '-' || c == '_';
    });
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // A short write loops for the remainder; EINTR retries the same bytes.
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

}  // namespace

HostDatabaseCache::HostDatabaseCache(fs::path folder, std::size_t entriesKept)
    : folder_(std::move(folder)), entriesKept_(std::max<std::size_t>(entriesKept, 1)) {}

std::optional<fs::path> HostDatabaseCache::userFolder() {
    // XDG_CACHE_HOME must be an absolute path; a relative one is ignored, as XDG asks.
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && xdg[0] == '/') {
        return fs::path(xdg) / "vorlin";
    }
    // An empty HOME is treated as unset.
    if (const char* home = std::getenv("HOME"); home && home[0] != '\0') {
        return fs::path(home) / ".cache" / "vorlin";
    }
    return std::nullopt;
}

std::optional<std::string> HostDatabaseCache::load(std::string_view key) {
    if (!isKey(key)) {
        return std::nullopt;
    }
    const fs::path path = folder_ / (std::string(key) + std::string(kEntrySuffix));
    // O_NOFOLLOW makes the open fail on a link at the entry's name, and O_NONBLOCK keeps a FIFO
    // placed there from blocking; the S_ISREG test below then rejects such a file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        return std::nullopt;
    }
    std::optional<std::string> bytes;
    struct stat info {};
    // The size comes from the descriptor already open, so the file checked is the file read.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
        static_cast<std::uint64_t>(info.st_size) <= kMaxEntryBytes) {
        std::string read(static_cast<std::size_t>(info.st_size), '\0');
        std::size_t done = 0;
        while (done < read.size()) {
            const ssize_t got = ::read(fd, read.data() + done, read.size() - done);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            // End of file or an error stops the loop; if the file shrank from 100 to 60 bytes
            // after fstat, done is 60 and the string is cut to 60.
            if (got <= 0) {
                break;
            }
            done += static_cast<std::size_t>(got);
        }
        read.resize(done);  // a shorter file is caught by the reader's check
        bytes = std::move(read);
    }
    ::close(fd);
    if (bytes) {
        // Marks the entry as used, so that pruning removes the ones not used for longest.
        std::error_code ignored;
        // Only a successful load touches the entry; a failure to set the time is ignored.
        fs::last_write_time(path, fs::file_time_type::clock::now(), ignored);
    }
    return bytes;
}

void HostDatabaseCache::store(std::string_view key, std::string_view bytes) {
    if (!isKey(key)) {
        return;
    }
    std::error_code error;
    fs::create_directories(folder_, error);
    if (error) {
        return;
    }
    // The temporary is in the same folder, so the rename below stays on one file system and
    // readers see either the old entry or the new one, whole.
    std::string temporary = (folder_ / (std::string(key) + ".XXXXXX")).string();
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    // Syncing before the rename means a crash cannot leave the entry's name on unwritten data.
    const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
    // close is checked too, since it can report a write error that was deferred.
    const bool closed = ::close(fd) == 0;
    const fs::path entry = folder_ / (std::string(key) + std::string(kEntrySuffix));
    // On any failure, the temporary is removed and the existing entry, if any, is left as it was.
    if (!written || !closed || ::rename(temporary.c_str(), entry.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return;
    }
    // The rename is durable once the folder is synced too.
    if (const int folder = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    // Pruning runs only after a successful store.
    removeOldest();
}

std::unique_ptr<DatabaseCache> makeUserDatabaseCache() {
    if (const std::optional<fs::path> folder = HostDatabaseCache::userFolder()) {
        return std::make_unique<HostDatabaseCache>(*folder);
    }
    return nullptr;
}

std::unique_ptr<DatabaseCache> makeDatabaseCacheIn(const fs::path& folder, std::error_code& error) {
    error.clear();
    // Resolved against the current folder now, so a later change of working folder does not move
    // the cache.
    const fs::path absolute = fs::absolute(folder, error);
    if (error) {
        return nullptr;
    }
    fs::create_directories(absolute, error);
    if (error) {
        return nullptr;
    }
    if (!fs::is_directory(absolute, error)) {
        // is_directory can be false without an error (an existing file); that case is given
        // not_a_directory.
        error = error ? error : std::make_error_code(std::errc::not_a_directory);
        return nullptr;
    }
    // Entries are made and renamed inside it, which needs write and search rights.
    if (::access(absolute.c_str(), W_OK | X_OK) != 0) {
        error = {errno, std::generic_category()};
        return nullptr;
    }
    return std::make_unique<HostDatabaseCache>(absolute);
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
        // The error_code form of the constructor does not throw, but advancing the iterator in the
        // loop can; such a throw abandons pruning for this store.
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
    // Newest first, so every index from entriesKept_ on is older: with 6 entries and 4 kept,
    // indices 4 and 5 are removed.
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.modified > b.modified; });
    for (std::size_t i = entriesKept_; i < entries.size(); ++i) {
        fs::remove(entries[i].path, error);
    }
}

}  // namespace vorlin
