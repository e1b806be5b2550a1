#include "platform/host/files/inotify_folder_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vorlin {
namespace {

// What a watch asks for: the writes that end, the entries that appear or leave by a rename, and
// the entries removed, and the folder's own fate; IN_IGNORED comes unasked.
constexpr std::uint32_t kWatchMask = IN_CLOSE_WRITE | IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM |
                                     IN_DELETE | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW |
                                     IN_EXCL_UNLINK;

// Room for a few hundred events per read, and a bound on the reads of one take, so that a flood
// of events still lets the caller act on what it has; the rest waits for the next take.
constexpr std::size_t kReadBufferSize = 64 * 1024;
constexpr int kReadsPerTake = 16;

std::error_code lastError() {
    return {errno, std::generic_category()};
}

// The change an inotify mask reports; false for one that is not handed on.
bool changeOf(std::uint32_t mask, FolderChange& change) {
    if ((mask & IN_Q_OVERFLOW) != 0) {
        change = FolderChange::Overflow;
    } else if ((mask & IN_IGNORED) != 0) {
        change = FolderChange::FolderGone;
    } else if ((mask & IN_MOVE_SELF) != 0) {
        change = FolderChange::FolderMoved;
    } else if ((mask & IN_CLOSE_WRITE) != 0) {
        change = FolderChange::ClosedAfterWrite;
    } else if ((mask & IN_CREATE) != 0) {
        change = FolderChange::Created;
    } else if ((mask & IN_MOVED_TO) != 0) {
        change = FolderChange::MovedIn;
    } else if ((mask & IN_MOVED_FROM) != 0) {
        change = FolderChange::MovedOut;
    } else if ((mask & IN_DELETE) != 0) {
        change = FolderChange::Deleted;
    } else {
        return false;
    }
    return true;
}

}  // namespace

int InotifyCalls::init() {
    return ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
}

int InotifyCalls::addWatch(int descriptor, const char* path, std::uint32_t mask) {
    return ::inotify_add_watch(descriptor, path, mask);
}

int InotifyCalls::removeWatch(int descriptor, int watch) {
    return ::inotify_rm_watch(descriptor, watch);
}

ssize_t InotifyCalls::read(int descriptor, void* buffer, std::size_t size) {
    return ::read(descriptor, buffer, size);
}

InotifyCalls& kernelInotify() {
    static InotifyCalls calls;
    return calls;
}

std::unique_ptr<InotifyFolderWatch> InotifyFolderWatch::open(std::error_code& error,
                                                             InotifyCalls& calls) {
    const int descriptor = calls.init();
    if (descriptor < 0) {
        error = lastError();
        return nullptr;
    }
    error.clear();
    return std::unique_ptr<InotifyFolderWatch>(new InotifyFolderWatch(calls, descriptor));
}

InotifyFolderWatch::InotifyFolderWatch(InotifyCalls& calls, int descriptor)
    : calls_(calls), descriptor_(descriptor), buffer_(kReadBufferSize) {}

InotifyFolderWatch::~InotifyFolderWatch() {
    ::close(descriptor_);
}

WatchAdded InotifyFolderWatch::add(const std::string& folder) {
    const int watch = calls_.addWatch(descriptor_, folder.c_str(), kWatchMask);
    if (watch < 0) {
        return {-1, lastError()};
    }
    return {watch, {}};
}

void InotifyFolderWatch::remove(WatchId id) {
    calls_.removeWatch(descriptor_, id);
}

std::error_code InotifyFolderWatch::take(std::vector<FolderEvent>& events) {
    for (int reads = 0; reads < kReadsPerTake; ++reads) {
        const ssize_t got = calls_.read(descriptor_, buffer_.data(), buffer_.size());
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno == EAGAIN || errno == EWOULDBLOCK ? std::error_code() : lastError();
        }
        if (got == 0) {
            return {};
        }
        // The kernel hands whole events only; each record is a header and its padded name.
        std::size_t offset = 0;
        const auto end = static_cast<std::size_t>(got);
        while (offset + sizeof(inotify_event) <= end) {
            inotify_event header{};
            std::memcpy(&header, buffer_.data() + offset, sizeof header);
            const std::size_t nameStart = offset + sizeof header;
            if (header.len > end - nameStart) {
                return std::make_error_code(std::errc::bad_message);
            }
            FolderEvent event;
            if (changeOf(header.mask, event.change)) {
                event.watch = header.wd;
                event.isFolder = (header.mask & IN_ISDIR) != 0;
                event.cookie = header.cookie;
                // The name is padded with NULs up to its record's length.
                const char* name = buffer_.data() + nameStart;
                event.name.assign(name, ::strnlen(name, header.len));
                events.push_back(std::move(event));
            }
            offset = nameStart + header.len;
        }
    }
    return {};
}

}  // namespace vorlin
