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

// The inode that the kernel's name "#<inode>" of an unnamed file gives, if it is one.
std::optional<std::uint64_t> unnamedFileInode(std::string_view name) {
    std::uint64_t inode = 0;
    if (name.size() < 2 || name.front() != '#') {
        return std::nullopt;
    }
    const auto [end, error] = std::from_chars(name.data() + 1, name.data() + name.size(), inode);
    if (error != std::errc() || end != name.data() + name.size()) {
        return std::nullopt;
    }
    return inode;
}

}  // namespace

void WatchRun::handle(const FolderEvent& event) {
    if (event.change == FolderChange::Overflow) {
        ++watchTotals_.queueOverflows;
        problem(std::string(kQueueOverflowed));
        rescan();
        return;
    }
    if (isLookout(event.watch)) {
        lookoutEvent(event);
    }
    if (!tree_.contains(event.watch)) {
        return;  // a folder already dropped, or an event from before a rescan
    }
    if (companion_ && !event.isFolder) {
        fileEvent(event);
    }
    switch (event.change) {
        case FolderChange::ClosedAfterWrite:
            if (event.isFolder) {
                return;
            }
            if (const std::optional<std::uint64_t> inode = unnamedFileInode(event.name)) {
                if (const auto named = namedWhileOpen_.find(*inode);
                    named != namedWhileOpen_.end()) {
                    const FileKey key = named->second;
                    forgetOpen(key);
                    queue(key);
                    return;
                }
            }
            forgetOpen({event.watch, event.name});
            queue({event.watch, event.name});
            return;
        case FolderChange::Created:
            handleCreated(event);
            return;
        case FolderChange::MovedIn:
            if (!event.isFolder) {
                queue({event.watch, event.name});
                return;
            }
            if (const auto moved = movesOut_.find(event.cookie); moved != movesOut_.end()) {
                // Renamed inside the tree: the folder and everything below it keep their watches.
                const WatchId folder = moved->second;
                movesOut_.erase(moved);
                movingOut_.erase(folder);
                if (filter_.excludesFolder(joined(tree_.shownPath(event.watch), event.name))) {
                    dropFolder(folder);
                } else {
                    tree_.move(folder, event.watch, event.name);
                }
                return;
            }
            newFolder(event.watch, event.name);
            return;
        case FolderChange::MovedOut:
            if (event.isFolder) {
                if (const std::optional<WatchId> folder =
                        tree_.folderNamed(event.watch, event.name)) {
                    movesOut_[event.cookie] = *folder;
                    movingOut_.insert(*folder);
                }
            }
            return;
        case FolderChange::Deleted:
            return;
        case FolderChange::FolderMoved:
            // The folder's own move comes after both halves of its rename: one still waiting
            // for its second half went out of the tree. A root has no watched parent, so any
            // move takes it away from the path that named it.
            if (movingOut_.erase(event.watch) > 0) {
                std::erase_if(movesOut_,
                              [&](const auto& move) { return move.second == event.watch; });
                dropFolder(event.watch);
            } else if (tree_.isRoot(event.watch)) {
                rootLost(event.watch);
            }
            return;
        case FolderChange::FolderGone:
            if (tree_.isRoot(event.watch)) {
                rootLost(event.watch);
            } else {
                dropFolder(event.watch);
            }
            return;
        case FolderChange::Overflow:
            return;
    }
}

// What the companion hears of a file's rename or removal.
void WatchRun::fileEvent(const FolderEvent& event) {
    const std::string hostPath = joined(tree_.hostPath(event.watch), event.name);
    switch (event.change) {
        case FolderChange::MovedOut:
            filesMovingOut_[event.cookie] = hostPath;
            return;
        case FolderChange::MovedIn:
            if (const auto moved = filesMovingOut_.find(event.cookie);
                moved != filesMovingOut_.end()) {
                companion_->fileMoved(moved->second, hostPath,
                                      joined(tree_.shownPath(event.watch), event.name));
                filesMovingOut_.erase(moved);
            }
            return;
        case FolderChange::Deleted:
            companion_->fileGone(hostPath);
            return;
        default:
            return;
    }
}

void WatchRun::handleCreated(const FolderEvent& event) {
    if (event.isFolder) {
        newFolder(event.watch, event.name);
        return;
    }
    // A file made by a writer is searched when the writer closes it. A second hard link to a
    // file, or a link to a file, comes without a write: it is searched now. So is a file that
    // arrives whole by a link, written unnamed (O_TMPFILE) and given its name with linkat(),
    // inside the tree or outside it: nobody holds it open for writing any more. One still held
    // open is searched at its close, which comes under its unnamed name "#<inode>".
    const std::string hostPath = joined(tree_.hostPath(event.watch), event.name);
    struct stat info {};
    if (::lstat(hostPath.c_str(), &info) != 0) {
        return;
    }
    if (S_ISLNK(info.st_mode)) {
        if (::stat(hostPath.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            queue({event.watch, event.name});
        }
        return;
    }
    if (!S_ISREG(info.st_mode)) {
        return;
    }
    if (info.st_nlink > 1 || (info.st_size > 0 && !openForWriting(hostPath))) {
        queue({event.watch, event.name});
        return;
    }
    rememberOpen(info.st_ino, {event.watch, event.name});
}

void WatchRun::newFolder(WatchId parent, const std::string& name) {
    addFolderTree(parent, name, joined(tree_.shownPath(parent), name),
                  joined(tree_.hostPath(parent), name), true);
}

void WatchRun::dropFolder(WatchId id) {
    for (const WatchId dropped : tree_.removeBelow(id)) {
        release(dropped);
        movingOut_.erase(dropped);
    }
}

// Events were lost, so the tree may be wrong: it is built again from the roots, every file is
// searched, and watches of folders no longer found are given up.
void WatchRun::rescan() {
    const std::vector<WatchId> before = tree_.ids();
    tree_ = WatchTree();
    namedWhileOpen_.clear();
    inodeOfNamedWhileOpen_.clear();
    movesOut_.clear();
    movingOut_.clear();
    for (Root& root : roots_) {
        if (root.state == RootState::Away) {
            lookFor(root);
            continue;
        }
        if (root.state != RootState::Watched) {
            continue;
        }
        struct stat info {};
        if (::stat(root.hostPath.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            rootAway(root);
            continue;
        }
        addFolderTree(std::nullopt, root.shownPath, root.shownPath, root.hostPath, true);
    }
    for (const WatchId id : before) {
        release(id);
    }
}

}  // namespace vorlin::fileprobe
