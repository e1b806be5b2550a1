/*
 * Brings a folder tree under the watch when it first appears. addFolderTree() walks the host
 * folder with FolderListingWalk, which, for each folder it enters, adds a kernel watch through
 * addWatch() and records it in tree_ under its parent's id, and queues each listed file when it
 * searches. The walk maps shown paths to watch ids in folders_, so a folder or file is linked only
 * if its own folder was entered by the same walk; anything below a refused folder is left out.
 * addWatch() turns the kernel's errors into a count, a problem line or a report.
 */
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

// Adds a slash unless base already ends in one: ("a", "b") gives "a/b", ("/", "b") and ("", "b")
// both give "/b".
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
        // No slash: the folder part is empty, so "c" gives "" and "c".
        return {std::string_view(), path};
    }
    // A slash at the front keeps "/" as the folder part, so an absolute path never yields an empty
    // folder.
    return {slash == 0 ? path.substr(0, 1) : path.substr(0, slash), path.substr(slash + 1)};
}

// The walk of a folder that has just come under the watch: each folder is watched before the
// walk lists it, and (unless the walk only sets the watch up) each file it lists is searched.
class WatchRun::FolderListingWalk : public ArgumentWalkVisitor {
  public:
    FolderListingWalk(WatchRun& run, std::optional<WatchId> parent, std::string name,
                      std::string shownRoot, std::string hostRoot, bool search)
        : run_(run),
          parent_(parent),
          name_(std::move(name)),
          shownRoot_(std::move(shownRoot)),
          hostRoot_(std::move(hostRoot)),
          search_(search) {}

    bool entersFolder(std::string_view shownPath) override {
        // An excluded folder is neither watched nor listed, nor is anything below it.
        if (run_.filter_.excludesFolder(shownPath)) {
            return false;
        }
        // The walk's first folder takes the parent and name the walk was made with; any other
        // finds its parent by its folder part among the folders this walk entered.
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
            // The host path comes from the parent's host path in tree_, not from the shown path,
            // since the two can differ.
            hostPath = joined(run_.tree_.hostPath(found->second), last);
        }
        const std::optional<WatchAdded> added = run_.addWatch(std::string(shownPath), hostPath);
        // addWatch() has already counted or reported the failure; the folder and everything below
        // it go unwalked.
        if (!added) {
            return false;
        }
        if (parent) {
            run_.tree_.addFolder(*parent, name, added->id);
        } else {
            // No parent means a root of the watch, added with the walk's own shown and host paths.
            run_.tree_.addRoot(added->id, shownRoot_, hostRoot_);
        }
        // If the tree does not hold the new id after adding it, the folder is not walked and its
        // files are not queued.
        if (!run_.tree_.contains(added->id)) {
            return false;
        }
        // Recorded only after success, so the folders and files below it can find their parent.
        folders_[std::string(shownPath)] = added->id;
        return true;
    }

    void file(std::string_view shownPath, std::string_view /*pathText*/) override {
        if (!search_) {
            return;
        }
        const auto [folder, name] = splitLast(shownPath);
        // A file whose folder this walk did not enter is dropped; the queued key is its folder's
        // watch and its name.
        const auto found = folders_.find(std::string(folder));
        if (found != folders_.end()) {
            run_.queue({found->second, std::string(name)});
        }
    }

    void skipped(std::string_view shownPath, std::string_view why) override {
        // Only a searching walk reports skips; a walk that only sets the watch up stays silent.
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

    // Reported whether or not the walk searches, like the failures above.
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

std::optional<WatchAdded> WatchRun::addWatch(const std::string& shownPath,
                                             const std::string& hostPath) {
    const WatchAdded added = watch_.add(hostPath);
    if (!added.error) {
        return added;
    }
    // No space here means the watch limit: every such folder is counted, but the problem line is
    // written only while limitNamed_ is unset.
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
    // Every error gives nullopt, so callers act only on success.
    return std::nullopt;
}

void WatchRun::addFolderTree(std::optional<WatchId> parent, const std::string& name,
                             const std::string& shownPath, const std::string& hostPath,
                             bool search) {
    FolderListingWalk listing(*this, parent, name, shownPath, hostPath, search);
    walkHostFolder(files_, shownPath, hostPath, listing);
}

}  // namespace vorlin::fileprobe
