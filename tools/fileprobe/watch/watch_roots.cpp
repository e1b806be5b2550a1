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

// Looks at an away root's path in one go; see lookFor.
constexpr int kLookoutPasses = 64;

}  // namespace

void WatchRun::watchRoot(Root& root) {
    const ResolvedHostPath resolved = resolveHostPath(root.shownPath);
    struct stat info {};
    if (resolved.error || ::stat(resolved.hostPath.c_str(), &info) != 0) {
        const std::error_code error =
            resolved.error ? resolved.error : std::error_code(errno, std::generic_category());
        root.state = RootState::NotWatched;
        problem(quoteName(root.shownPath) + ": " + std::string(kNotWatched) + " (" +
                error.message() + ")");
        return;
    }
    if (!S_ISDIR(info.st_mode)) {
        root.state = RootState::NotWatched;
        problem(quoteName(root.shownPath) + ": " + std::string(kNotWatched) + " (" +
                std::string(kNotAFolder) + ")");
        return;
    }
    root.hostPath = resolved.hostPath;
    addFolderTree(std::nullopt, root.shownPath, root.shownPath, root.hostPath, false);
}

bool WatchRun::isLookout(WatchId id) const {
    return std::any_of(roots_.begin(), roots_.end(),
                       [&](const Root& root) { return root.lookout == id; });
}

// A watch stays while the tree or a root's lookout still uses it: the kernel gives one folder
// one watch.
void WatchRun::release(WatchId id) {
    if (!tree_.contains(id) && !isLookout(id)) {
        watch_.remove(id);
    }
}

void WatchRun::rootLost(WatchId id) {
    const std::string shown = tree_.shownPath(id);
    dropFolder(id);
    for (Root& root : roots_) {
        if (root.shownPath == shown && root.state == RootState::Watched) {
            rootAway(root);
        }
    }
}

void WatchRun::rootAway(Root& root) {
    root.state = RootState::Away;
    problem(quoteName(root.shownPath) + ": " + std::string(kNoLongerWatched));
    lookFor(root);
}

// An away root is looked for from the nearest folder above it that exists: each folder made on
// the way down moves the lookout one step nearer, until the root itself is there again.
void WatchRun::lookFor(Root& root) {
    // Each pass either finds the root or watches a folder that exists; a folder made between the
    // two is seen by the next pass. The bound only keeps a path that keeps changing from holding
    // the loop; its lookout's next event tries again.
    for (int pass = 0; pass < kLookoutPasses; ++pass) {
        if (rootIsBack(root)) {
            return;
        }
        std::string above = root.hostPath;
        std::optional<WatchAdded> added;
        while (above != "/") {
            above = std::string(splitLast(above).first);
            if (above.empty()) {
                break;
            }
            const WatchAdded tried = watch_.add(above);
            if (!tried.error) {
                added = tried;
                break;
            }
        }
        const std::optional<WatchId> previous = root.lookout;
        if (!added) {
            root.lookout.reset();
            if (previous) {
                release(*previous);
            }
            return;
        }
        root.lookout = added->id;
        root.lookoutPath = above;
        if (previous && *previous != added->id) {
            release(*previous);
        }
        if (previous == added->id) {
            return;  // settled: nothing changed since the last look
        }
    }
}

bool WatchRun::rootIsBack(Root& root) {
    const ResolvedHostPath resolved = resolveHostPath(root.shownPath);
    struct stat info {};
    if (resolved.error || ::stat(resolved.hostPath.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return false;
    }
    root.hostPath = resolved.hostPath;
    // What came back with it, or was put in it meanwhile, is searched.
    addFolderTree(std::nullopt, root.shownPath, root.shownPath, root.hostPath, true);
    const std::vector<WatchId> ids = tree_.ids();
    const bool watched = std::any_of(ids.begin(), ids.end(), [&](WatchId id) {
        return tree_.isRoot(id) && tree_.shownPath(id) == root.shownPath;
    });
    // A root that is there but cannot be watched (the limit on watches) is not looked for again.
    root.state = watched ? RootState::Watched : RootState::NotWatched;
    const std::optional<WatchId> lookout = std::exchange(root.lookout, std::nullopt);
    if (lookout) {
        release(*lookout);
    }
    if (watched) {
        problem(quoteName(root.shownPath) + ": " + std::string(kWatchedAgain));
    }
    return true;
}

// Only what may be the next folder on the way to an away root is looked at: the lookout of a
// home folder sees much else.
void WatchRun::lookoutEvent(const FolderEvent& event) {
    for (Root& root : roots_) {
        if (root.state != RootState::Away || root.lookout != event.watch) {
            continue;
        }
        if (event.change == FolderChange::Created || event.change == FolderChange::MovedIn) {
            const std::string_view rest =
                std::string_view(root.hostPath)
                    .substr(std::min(root.hostPath.size(),
                                     root.lookoutPath.size() + (root.lookoutPath == "/" ? 0 : 1)));
            if (rest.substr(0, rest.find('/')) != event.name) {
                continue;
            }
        } else if (event.change != FolderChange::FolderGone &&
                   event.change != FolderChange::FolderMoved) {
            continue;
        }
        if (event.change == FolderChange::FolderGone) {
            root.lookout.reset();  // the kernel dropped that watch
        }
        lookFor(root);
    }
}

std::uint64_t WatchRun::rootsNotWatched() const {
    return static_cast<std::uint64_t>(
        std::count_if(roots_.begin(), roots_.end(),
                      [](const Root& root) { return root.state != RootState::Watched; }));
}

}  // namespace vorlin::fileprobe
