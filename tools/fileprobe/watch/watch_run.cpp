/*
 * Runs the watch: each named root is watched and announced, then one poll() waits on the stop
 * descriptor, the finished searches, the kernel's folder events and the companion. Each turn first
 * searches files named while open that nobody writes any more, hands waiting files to the jobs,
 * and lets the companion work. A fatal error or a readable stop ends the loop. The searches still
 * running are then delivered and the waiting ones dropped. The summary is written, and the exit
 * status follows from the fatal error and the totals.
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
namespace {

// Strips every trailing slash but never the last character: "/srv//" becomes "/srv", and "/" stays
// "/".
std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

}  // namespace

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

// Notes are muted by --quiet; problems always reach standard error.
void WatchRun::note(const std::string& text) {
    if (!options_.quiet) {
        problem(text);
    }
}

// The sink is flushed first, so results written before the message appear before it.
void WatchRun::problem(const std::string& text) {
    sink_.flush();
    err_ << kProgramName << ": " << text << '\n';
    err_.flush();
}

int WatchRun::run(const std::vector<std::string>& folders, int stop) {
    const auto started = std::chrono::steady_clock::now();
    for (const std::string& folder : folders) {
        // Every root starts as Watched; watchRoot marks the ones it cannot watch as NotWatched.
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
    // No root could be watched: the fatal error keeps the loop from running at all.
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
        // Without a companion its descriptor is -1, which poll() skips and reports with no events.
        pollfd waits[4] = {{stop, POLLIN, 0},
                           {jobs_.descriptor(), POLLIN, 0},
                           {watch_.descriptor(), POLLIN, 0},
                           {companion_ ? companion_->descriptor() : -1,
                            static_cast<short>(companion_ ? companion_->events() : 0), 0}};
        // With a companion timeout of 1000 ms and files named while open, the wait is min(1000,
        // 250) = 250 ms. With neither, it is -1, and poll() waits until a descriptor is ready.
        int timeout = companion_ ? companion_->timeoutMs() : -1;
        if (!namedWhileOpen_.empty()) {
            const int look = static_cast<int>(kOpenFilesLook.count());
            timeout = timeout < 0 ? look : std::min(timeout, look);
        }
        // A signal only restarts the turn; any other poll() error ends the watch.
        if (::poll(waits, 4, timeout) < 0) {
            if (errno == EINTR) {
                continue;
            }
            fatal_ = std::string(kEventsUnreadable) + std::generic_category().message(errno);
            break;
        }
        // A stop still lets this turn deliver finished searches; the loop ends after it.
        if (waits[0].revents != 0) {
            stopping = true;
        }
        if (waits[1].revents != 0) {
            deliverFinished();
        }
        // Events are not taken once stopping. A failed take has already set fatal_.
        if (waits[2].revents != 0 && !stopping && !takeEvents()) {
            break;
        }
        // A failed output stream is fatal; it is tested on every turn.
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
    // Each pass blocks on the jobs' descriptor until some search ends. A poll() error other than
    // EINTR stops the wait, leaving those flights unreported.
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
    // Roots that are not Watched, whether missing at the start or away, count as folders not
    // watched.
    totals_.watch->foldersNotWatched += rootsNotWatched();
    totals_.database = options_.database;
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    sink_.finish(totals_, elapsed.count());
    // A write failure found only while writing the summary is named here, unless a fatal error was
    // already named.
    if (!out_ && !fatal_) {
        problem("cannot write the results");
        return kExitError;
    }
    if (fatal_) {
        return kExitError;
    }
    // Findings in any reported file give kExitFound; a fatal error outranks them with kExitError.
    return totals_.filesWithFindings > 0 ? kExitFound : kExitClean;
}

// Returns false only when the kernel's events cannot be read. Files renamed out whose rename in
// did not follow in this same take are told to the companion as gone, and the map is emptied for
// the next take.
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

}  // namespace vorlin::fileprobe
