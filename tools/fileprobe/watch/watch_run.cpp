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
#include "tools/fileprobe/watch/watch_texts.h"

namespace vorlin::fileprobe {
namespace {

// Files handed to the jobs at a time: more than one each, so that a job does not wait for this
// thread between two small files; few, so that closes of a file that waits are still merged.
constexpr std::size_t kFilesInFlightPerJob = 4;
// From this size on a file is searched in the large files' queue: it takes a job a tenth of a
// second or more (and a sparse file of gigabytes seconds), which the small files that land
// meanwhile do not wait for.
constexpr std::uint64_t kLargeFileBytes = 64ull * 1024 * 1024;
// Files named while still open that are remembered for their close; more are forgotten.
constexpr std::size_t kNamedWhileOpenKept = 4096;
// How often those are looked at, for a close that no watch sees.
constexpr std::chrono::milliseconds kOpenFilesLook{250};

// Looks at an away root's path in one go; see lookFor.
constexpr int kLookoutPasses = 64;

std::string joined(std::string base, std::string_view name) {
    if (base.empty() || base.back() != '/') {
        base += '/';
    }
    base += name;
    return base;
}

// "a/b/c" -> "a/b" and "c"; "/c" -> "/" and "c".
std::pair<std::string_view, std::string_view> splitLast(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) {
        return {std::string_view(), path};
    }
    return {slash == 0 ? path.substr(0, 1) : path.substr(0, slash), path.substr(slash + 1)};
}

std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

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

bool isGone(const std::string& hostPath) {
    struct stat info {};
    return ::lstat(hostPath.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

}  // namespace

// The walk of a folder that has just come under the watch: each folder is watched before the
// walk lists it, and (unless the walk only sets the watch up) each file it lists is searched.
class WatchRun::Listing : public ArgumentWalkVisitor {
  public:
    Listing(WatchRun& run, std::optional<WatchId> parent, std::string name, std::string shownRoot,
            std::string hostRoot, bool search)
        : run_(run),
          parent_(parent),
          name_(std::move(name)),
          shownRoot_(std::move(shownRoot)),
          hostRoot_(std::move(hostRoot)),
          search_(search) {}

    bool entersFolder(std::string_view shownPath) override {
        if (run_.filter_.excludesFolder(shownPath)) {
            return false;
        }
        const bool isRoot = shownPath == shownRoot_;
        std::optional<WatchId> parent = parent_;
        std::string name = name_;
        std::string hostPath = hostRoot_;
        if (!isRoot) {
            const auto [folder, last] = splitLast(shownPath);
            const auto found = folders_.find(std::string(folder));
            if (found == folders_.end()) {
                return false;
            }
            parent = found->second;
            name = last;
            hostPath = joined(run_.tree_.hostPath(found->second), last);
        }
        const std::optional<WatchAdded> added = run_.addWatch(std::string(shownPath), hostPath);
        if (!added) {
            return false;
        }
        if (parent) {
            run_.tree_.addFolder(*parent, name, added->id);
        } else {
            run_.tree_.addRoot(added->id, shownRoot_, hostRoot_);
        }
        if (!run_.tree_.contains(added->id)) {
            return false;
        }
        folders_[std::string(shownPath)] = added->id;
        return true;
    }

    void file(std::string_view shownPath, std::string_view /*pathText*/) override {
        if (!search_) {
            return;
        }
        const auto [folder, name] = splitLast(shownPath);
        const auto found = folders_.find(std::string(folder));
        if (found != folders_.end()) {
            run_.queue({found->second, std::string(name)});
        }
    }

    void skipped(std::string_view shownPath, std::string_view why) override {
        if (search_) {
            run_.report({std::string(shownPath), FileStatus::Skipped, {}, std::string(why)}, 0, {});
        }
    }

    void failed(std::string_view shownPath, std::error_code error) override {
        // A folder that went between its event and its listing is no error.
        if (error != std::errc::no_such_file_or_directory && error != std::errc::not_a_directory) {
            run_.report(
                {std::string(shownPath), FileStatus::Unreadable, {}, readProblemText(error)}, 0,
                {});
        }
    }

    void unwalkable(std::string_view shownPath, std::string_view why) override {
        run_.report({std::string(shownPath), FileStatus::Unreadable, {}, std::string(why)}, 0, {});
    }

  private:
    WatchRun& run_;
    const std::optional<WatchId> parent_;  // none for a root of the watch
    const std::string name_;
    const std::string shownRoot_;
    const std::string hostRoot_;
    const bool search_;
    std::unordered_map<std::string, WatchId> folders_;  // shown path -> watch, of this walk
};

WatchRun::WatchRun(FolderWatch& watch, FileSystem& files, const Matcher& matcher, PathFilter filter,
                   WatchOptions options, ResultSink& sink, std::ostream& out, std::ostream& err,
                   WatchCompanion* companion)
    : watch_(watch),
      files_(files),
      filter_(std::move(filter)),
      options_(options),
      sink_(sink),
      out_(out),
      err_(err),
      companion_(companion),
      jobs_(files, matcher, options.mode, options.jobs) {}

void WatchRun::note(const std::string& text) {
    if (!options_.quiet) {
        problem(text);
    }
}

void WatchRun::problem(const std::string& text) {
    sink_.flush();
    err_ << kProgramName << ": " << text << '\n';
    err_.flush();
}

std::optional<WatchAdded> WatchRun::addWatch(const std::string& shownPath,
                                             const std::string& hostPath) {
    const WatchAdded added = watch_.add(hostPath);
    if (!added.error) {
        return added;
    }
    if (added.error == std::errc::no_space_on_device) {
        ++watchTotals_.foldersNotWatched;
        if (!limitNamed_) {
            limitNamed_ = true;
            problem(quoteName(shownPath) + ": " + std::string(kWatchLimitReached));
        }
    } else if (added.error != std::errc::no_such_file_or_directory &&
               added.error != std::errc::not_a_directory) {
        report({shownPath, FileStatus::Unreadable, {}, readProblemText(added.error)}, 0, {});
    }
    return std::nullopt;
}

void WatchRun::addFolderTree(std::optional<WatchId> parent, const std::string& name,
                             const std::string& shownPath, const std::string& hostPath,
                             bool search) {
    Listing listing(*this, parent, name, shownPath, hostPath, search);
    walkHostFolder(files_, shownPath, hostPath, listing);
}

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

int WatchRun::run(const std::vector<std::string>& folders, int stop) {
    const auto started = std::chrono::steady_clock::now();
    for (const std::string& folder : folders) {
        roots_.push_back({withoutTrailingSlashes(folder), {}, RootState::Watched, {}, {}});
    }
    for (Root& root : roots_) {
        watchRoot(root);
    }
    // Said also with --quiet: the journal of a watch run as a service keeps what it watches.
    for (const Root& root : roots_) {
        if (root.state == RootState::Watched) {
            problem(std::string(kWatchingNote) + quoteName(root.shownPath));
        }
    }
    if (tree_.empty()) {
        fatal_ = kNothingToWatch;
    }
    bool stopping = false;
    while (!fatal_ && !stopping) {
        lookAtOpenFiles();
        dispatch();
        if (companion_) {
            // What it has read already does not show on its descriptor.
            companion_->process();
        }
        pollfd waits[4] = {{stop, POLLIN, 0},
                           {jobs_.descriptor(), POLLIN, 0},
                           {watch_.descriptor(), POLLIN, 0},
                           {companion_ ? companion_->descriptor() : -1,
                            static_cast<short>(companion_ ? companion_->events() : 0), 0}};
        int timeout = companion_ ? companion_->timeoutMs() : -1;
        if (!namedWhileOpen_.empty()) {
            const int look = static_cast<int>(kOpenFilesLook.count());
            timeout = timeout < 0 ? look : std::min(timeout, look);
        }
        if (::poll(waits, 4, timeout) < 0) {
            if (errno == EINTR) {
                continue;
            }
            fatal_ = std::string(kEventsUnreadable) + std::generic_category().message(errno);
            break;
        }
        if (waits[0].revents != 0) {
            stopping = true;
        }
        if (waits[1].revents != 0) {
            deliverFinished();
        }
        if (waits[2].revents != 0 && !stopping && !takeEvents()) {
            break;
        }
        if (!out_) {
            fatal_ = "cannot write the results";
        } else if (tree_.empty() && !stopping &&
                   std::none_of(roots_.begin(), roots_.end(), [](const Root& root) {
                       return root.state == RootState::Away && root.lookout;
                   })) {
            fatal_ = kNothingLeftToWatch;
        }
    }
    // The searches that run are finished and reported; those that wait are dropped.
    pending_.clear();
    pendingKeys_.clear();
    while (!flights_.empty()) {
        pollfd ready{jobs_.descriptor(), POLLIN, 0};
        if (::poll(&ready, 1, -1) < 0 && errno != EINTR) {
            break;
        }
        deliverFinished();
    }
    if (fatal_) {
        problem(terminalSafe(*fatal_));
    }
    watchTotals_.foldersWatched = tree_.size();
    totals_.watch = watchTotals_;
    totals_.watch->foldersNotWatched += rootsNotWatched();
    totals_.database = options_.database;
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    sink_.finish(totals_, elapsed.count());
    if (!out_ && !fatal_) {
        problem("cannot write the results");
        return kExitError;
    }
    if (fatal_) {
        return kExitError;
    }
    return totals_.filesWithFindings > 0 ? kExitFound : kExitClean;
}

bool WatchRun::takeEvents() {
    std::vector<FolderEvent> events;
    if (const std::error_code error = watch_.take(events)) {
        fatal_ = std::string(kEventsUnreadable) + error.message();
        return false;
    }
    for (const FolderEvent& event : events) {
        handle(event);
    }
    if (companion_) {
        for (const auto& [cookie, hostPath] : filesMovingOut_) {
            companion_->fileGone(hostPath);
        }
    }
    filesMovingOut_.clear();
    return true;
}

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

void WatchRun::queue(FileKey key) {
    if (const auto flying = flightTickets_.find(key); flying != flightTickets_.end()) {
        flights_.at(flying->second).again = true;
        return;
    }
    if (pendingKeys_.insert(key).second) {
        pending_.push_back(std::move(key));
    }
}

void WatchRun::dispatch() {
    while (smallInFlight_ < kFilesInFlightPerJob * jobs_.jobs() && !pending_.empty()) {
        FileKey key = std::move(pending_.front());
        pending_.pop_front();
        pendingKeys_.erase(key);
        if (!tree_.contains(key.folder)) {
            continue;
        }
        const std::string shownPath = joined(tree_.shownPath(key.folder), key.name);
        if (filter_.excludesFile(shownPath)) {
            continue;
        }
        std::string hostPath = joined(tree_.hostPath(key.folder), key.name);
        struct stat info {};
        const bool large = ::stat(hostPath.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
                           static_cast<std::uint64_t>(info.st_size) >= kLargeFileBytes;
        const std::uint64_t ticket = nextTicket_++;
        jobs_.submit(ticket, shownPath, pathTextForHostPath(hostPath), large);
        smallInFlight_ += large ? 0 : 1;
        flightTickets_[key] = ticket;
        flights_.emplace(ticket, Flight{std::move(key), std::move(hostPath), false, large});
    }
}

void WatchRun::deliverFinished() {
    for (FinishedSearch& finished : jobs_.takeFinished()) {
        const auto found = flights_.find(finished.ticket);
        if (found == flights_.end()) {
            continue;
        }
        Flight flight = std::move(found->second);
        flights_.erase(found);
        smallInFlight_ -= flight.large ? 0 : 1;
        flightTickets_.erase(flight.key);
        const FileResult& result = finished.searched.result;
        if (result.status == FileStatus::Unreadable && result.findings.empty() &&
            isGone(flight.hostPath)) {
            // Deleted before its search, which is no error; or its folder was renamed since,
            // and it is searched under the new name.
            if (tree_.contains(flight.key.folder) &&
                joined(tree_.hostPath(flight.key.folder), flight.key.name) != flight.hostPath) {
                queue(std::move(flight.key));
            }
            continue;
        }
        report(result, finished.searched.bytesRead, flight.hostPath, flight.key.folder);
        if (flight.again) {
            queue(std::move(flight.key));
        }
    }
}

void WatchRun::report(const FileResult& result, std::uint64_t bytesRead,
                      const std::string& hostPath, std::optional<WatchId> folder) {
    totals_.bytesScanned += bytesRead;
    if (!result.findings.empty()) {
        ++totals_.filesWithFindings;
    }
    switch (result.status) {
        case FileStatus::Searched:
            ++totals_.filesScanned;
            break;
        case FileStatus::Unreadable:
            ++totals_.errors;
            break;
        case FileStatus::Skipped:
            ++totals_.skipped;
            break;
    }
    sink_.file(result);
    sink_.flush();
    if (companion_ && !hostPath.empty()) {
        companion_->fileReported(result, hostPath,
                                 folder ? tree_.rootShownPath(*folder) : std::string());
    }
}

}  // namespace vorlin::fileprobe
