/*
 * Starts a watch: opens the folder watch, picks what ends it, makes the notifier when asked, then
 * hands all of it to WatchRun and returns its exit code. StopSignals is made before WatchRun and,
 * being declared earlier, destroyed after it, so the mask is back to the caller's only once the
 * watch is over. A request that brings its own stop descriptor skips the signals entirely and
 * leaves the mask as it was.
 */
#include "tools/fileprobe/watch/watch_command.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include "platform/host/desktop/system_opener.h"
#include "platform/host/files/inotify_folder_watch.h"
#include "tools/fileprobe/command_line/program_texts.h"
#include "tools/fileprobe/printing/line_escaping.h"
#include "tools/fileprobe/walking/path_filter.h"
#include "tools/fileprobe/watch/default_folders.h"
#include "tools/fileprobe/watch/finding_notifier.h"
#include "tools/fileprobe/watch/watch_run.h"
#include "tools/fileprobe/watch/watch_texts.h"

namespace vorlin::fileprobe {
namespace {

// SIGINT and SIGTERM, taken from a descriptor instead of a handler, so the watch's one poll()
// sees them. They are blocked before the search threads start, which inherit the mask.
class StopSignals {
  public:
    StopSignals() {
        sigemptyset(&signals_);
        sigaddset(&signals_, SIGINT);
        sigaddset(&signals_, SIGTERM);
        ::pthread_sigmask(SIG_BLOCK, &signals_, &previous_);
        // If signalfd fails, descriptor_ holds a negative value and the destructor only restores
        // the mask.
        descriptor_ = ::signalfd(-1, &signals_, SFD_CLOEXEC | SFD_NONBLOCK);
    }
    ~StopSignals() {
        if (descriptor_ >= 0) {
            // The signals that ended the watch are taken, so that they do not end the program
            // once they are unblocked.
            signalfd_siginfo taken{};
            // The loop ends at the first short or failed read, which on this nonblocking
            // descriptor means nothing is pending.
            while (::read(descriptor_, &taken, sizeof taken) == sizeof taken) {
            }
            ::close(descriptor_);
        }
        ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
    int descriptor() const { return descriptor_; }

  private:
    sigset_t signals_{};
    sigset_t previous_{};
    int descriptor_ = -1;
};

}  // namespace

int runWatch(const WatchRequest& request) {
    const CommandLine& line = request.line;
    std::error_code error;
    std::unique_ptr<FolderWatch> watch =
        request.openFolderWatch ? request.openFolderWatch(error) : InotifyFolderWatch::open(error);
    if (!watch) {
        request.err << kProgramName << ": " << kCannotWatch << error.message()
                    << (error == std::errc::too_many_files_open ? kInstanceLimitHint : "") << '\n';
        return kExitError;
    }
    std::optional<StopSignals> signals;
    int stop = request.stop;
    // A negative stop means the signals end the watch; a caller's own descriptor is used as it is.
    if (stop < 0) {
        signals.emplace();
        stop = signals->descriptor();
    }
    // Declared before the notifier, which keeps a reference to it, so it outlives it.
    SystemOpener opener;
    std::unique_ptr<FindingNotifier> notifier;
    if (line.notify) {
        // Without --notify the notifier stays null and WatchRun gets a null companion.
        notifier = std::make_unique<FindingNotifier>(request.err, request.programFolder, opener);
    }
    WatchRun run(*watch, request.files, request.matcher,
                 PathFilter(line.excludes, line.excludeFolders),
                 {line.superDetective ? MatchMode::SuperDetective : MatchMode::Plain, request.jobs,
                  line.quiet, request.database},
                 request.sink, request.out, request.err, notifier.get());
    // With no folders named, defaultWatchFolders() gives the ones to watch.
    return run.run(line.paths.empty() ? defaultWatchFolders() : line.paths, stop);
}

}  // namespace vorlin::fileprobe
