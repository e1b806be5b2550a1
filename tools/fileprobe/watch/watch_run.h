#pragma once
// The watch: folders and everything below them are watched through a FolderWatch, and each file
// is searched when a writer closes it, when it is moved in, when it comes with a folder made or
// moved in, and when a hard link to it appears. Results go to the sinks as each search ends, and
// are flushed at once.
//
// A new folder is watched before it is listed, so that nothing made in it right away is missed:
// what the listing finds is searched, and what comes after has its events. A file closed again
// while it is searched is searched once more afterwards; closes that come while it waits are
// searched once. When the kernel's queue overflows, the watch says so and searches its folders
// again from the top.
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/matcher.h"
#include "platform/file_system.h"
#include "platform/folder_watch.h"
#include "tools/fileprobe/printing/result_sink.h"
#include "tools/fileprobe/walking/path_filter.h"
#include "tools/fileprobe/watch/search_jobs.h"
#include "tools/fileprobe/watch/watch_tree.h"

namespace vorlin::fileprobe {

// Something else the watch's loop serves while it waits: told of every file reported and of
// files renamed or gone, and given a descriptor to wait on (the desktop notifications' bus).
class WatchCompanion {
  public:
    virtual ~WatchCompanion() = default;
    // `hostPath` is the file's absolute host path, `watchedFolder` the watched folder it lies in
    // as the user named it.
    virtual void fileReported(const FileResult& result, const std::string& hostPath,
                              const std::string& watchedFolder) = 0;
    // A file renamed within the watched folders (it is searched again under its new name).
    virtual void fileMoved(const std::string& fromHostPath, const std::string& toHostPath,
                           const std::string& toShownPath) = 0;
    // A file removed, or moved out of the watched folders.
    virtual void fileGone(const std::string& hostPath) = 0;
    virtual int descriptor() const = 0;  // -1: nothing to wait for
    virtual short events() const = 0;    // poll()'s events for it
    virtual int timeoutMs() const = 0;   // -1: none
    virtual void process() = 0;          // after the descriptor was ready or the timeout passed
};

struct WatchOptions {
    MatchMode mode = MatchMode::Plain;
    unsigned jobs = 1;
    bool quiet = false;  // no notes: only findings, errors and problems of the watch
    std::optional<DatabaseInfo> database;  // named in the summary
};

class WatchRun {
  public:
    WatchRun(FolderWatch& watch, FileSystem& files, const Matcher& matcher, PathFilter filter,
             WatchOptions options, ResultSink& sink, std::ostream& out, std::ostream& err,
             WatchCompanion* companion = nullptr);

    // Watches the folders (as the user named them) until `stop` becomes readable, then waits for
    // the searches that run and writes the summary. Returns the exit status.
    int run(const std::vector<std::string>& folders, int stop);

  private:
    struct FileKey {
        WatchId folder;
        std::string name;
        bool operator<(const FileKey& other) const {
            return folder != other.folder ? folder < other.folder : name < other.name;
        }
    };
    struct Flight {
        FileKey key;
        std::string hostPath;
        bool again = false;  // closed again while it was searched
        bool large = false;  // searched in the large files' queue
    };
    enum class RootState {
        Watched,
        NotWatched,  // missing or not a folder at the start: named once, never looked for again
        Away,        // removed or moved away: watched again when it comes back
    };
    struct Root {
        std::string shownPath;
        std::string hostPath;
        RootState state = RootState::Watched;
        // Away: the nearest folder above it that exists, watched for the next step of its return.
        std::optional<WatchId> lookout;
        std::string lookoutPath;
    };
    class FolderListingWalk;

    void watchRoot(Root& root);
    void addFolderTree(std::optional<WatchId> parent, const std::string& name,
                       const std::string& shownPath, const std::string& hostPath, bool search);
    bool takeEvents();
    void handle(const FolderEvent& event);
    void handleCreated(const FolderEvent& event);
    void rememberOpen(std::uint64_t inode, FileKey key);
    void forgetOpen(const FileKey& key);
    // Searches the files named while open that nobody writes any more.
    void lookAtOpenFiles();
    void newFolder(WatchId parent, const std::string& name);
    void dropFolder(WatchId id);
    void rescan();
    void rootLost(WatchId id);
    void rootAway(Root& root);
    void lookFor(Root& root);
    bool rootIsBack(Root& root);
    bool isLookout(WatchId id) const;
    void release(WatchId id);
    void lookoutEvent(const FolderEvent& event);
    std::uint64_t rootsNotWatched() const;
    void queue(FileKey key);
    void dispatch();
    void deliverFinished();
    void report(const FileResult& result, std::uint64_t bytesRead, const std::string& hostPath,
                std::optional<WatchId> folder = std::nullopt);
    void fileEvent(const FolderEvent& event);
    void note(const std::string& text);
    void problem(const std::string& text);
    std::optional<WatchAdded> addWatch(const std::string& shownPath, const std::string& hostPath);

    FolderWatch& watch_;
    FileSystem& files_;
    const PathFilter filter_;
    const WatchOptions options_;
    ResultSink& sink_;
    std::ostream& out_;
    std::ostream& err_;
    WatchCompanion* companion_;
    SearchJobs jobs_;

    std::vector<Root> roots_;
    WatchTree tree_;
    Totals totals_;
    WatchTotals watchTotals_;
    bool limitNamed_ = false;
    std::optional<std::string> fatal_;  // the error that stopped the watch

    std::deque<FileKey> pending_;
    std::set<FileKey> pendingKeys_;
    std::uint64_t nextTicket_ = 1;
    std::unordered_map<std::uint64_t, Flight> flights_;
    std::size_t smallInFlight_ = 0;
    std::map<FileKey, std::uint64_t> flightTickets_;

    // Folders renamed out of a watched folder, by the rename's cookie, until their rename in
    // shows where they went; a folder still here when it reports its own move left the tree.
    std::unordered_map<std::uint32_t, WatchId> movesOut_;
    // Files named while a writer still held them, by inode: a file written unnamed (O_TMPFILE)
    // and then linked in is closed under the name "#<inode>", which this maps to its own, or
    // (written outside the tree) closed where no watch sees it, which a look now and then finds.
    std::unordered_map<std::uint64_t, FileKey> namedWhileOpen_;
    std::map<FileKey, std::uint64_t> inodeOfNamedWhileOpen_;
    std::chrono::steady_clock::time_point nextOpenLook_{};
    std::unordered_set<WatchId> movingOut_;
    // Files renamed out of a watched folder in this take of events, by the rename's cookie: those
    // whose rename in does not follow left the watched folders.
    std::unordered_map<std::uint32_t, std::string> filesMovingOut_;
};

}  // namespace vorlin::fileprobe
