#include "tools/fileprobe/watch/watch_run.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <unordered_map>
#include <utility>

#include "tools/fileprobe/command_line/program_texts.h"
#include "tools/fileprobe/printing/line_escaping.h"
#include "tools/fileprobe/searching/read_problem.h"
#include "tools/fileprobe/walking/argument_walk.h"
#include "tools/fileprobe/walking/host_paths.h"
#include "tools/fileprobe/watch/watch_run_parts.h"
#include "tools/fileprobe/watch/watch_texts.h"

namespace vorlin::fileprobe {
namespace {

// Files named while still open that are remembered for their close; more are forgotten.
constexpr std::size_t kNamedWhileOpenKept = 4096;

}  // namespace

// Whether some program holds the file open for writing: the kernel grants a read lease only
// when none does. Unknown (a file of another user, a file system without leases) counts as open,
// so that the file waits for its close as before.
bool openForWriting(const std::string& hostPath) {
    const int fd = ::open(hostPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return true;
    }
    const bool leased = ::fcntl(fd, F_SETLEASE, F_RDLCK) == 0;
    if (leased) {
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
    }
    ::close(fd);
    return !leased;
}

void WatchRun::rememberOpen(std::uint64_t inode, FileKey key) {
    if (namedWhileOpen_.size() >= kNamedWhileOpenKept) {
        namedWhileOpen_.clear();
        inodeOfNamedWhileOpen_.clear();
    }
    forgetOpen(key);
    namedWhileOpen_[inode] = key;
    inodeOfNamedWhileOpen_[std::move(key)] = inode;
}

void WatchRun::forgetOpen(const FileKey& key) {
    if (const auto found = inodeOfNamedWhileOpen_.find(key);
        found != inodeOfNamedWhileOpen_.end()) {
        namedWhileOpen_.erase(found->second);
        inodeOfNamedWhileOpen_.erase(found);
    }
}

void WatchRun::lookAtOpenFiles() {
    const auto now = std::chrono::steady_clock::now();
    if (namedWhileOpen_.empty() || now < nextOpenLook_) {
        return;
    }
    nextOpenLook_ = now + kOpenFilesLook;
    std::vector<FileKey> closed;
    for (const auto& [key, inode] : inodeOfNamedWhileOpen_) {
        if (!tree_.contains(key.folder)) {
            closed.push_back(key);  // dropped with its folder
            continue;
        }
        const std::string hostPath = joined(tree_.hostPath(key.folder), key.name);
        struct stat info {};
        if (::lstat(hostPath.c_str(), &info) != 0 || info.st_ino != inode) {
            closed.push_back(key);  // gone or replaced: its own events tell
        } else if (!openForWriting(hostPath)) {
            closed.push_back(key);
            queue(key);
        }
    }
    for (const FileKey& key : closed) {
        forgetOpen(key);
    }
}

}  // namespace vorlin::fileprobe
