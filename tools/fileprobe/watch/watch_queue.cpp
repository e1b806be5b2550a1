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

// Files handed to the jobs at a time: more than one each, so that a job does not wait for this
// thread between two small files; few, so that closes of a file that waits are still merged.
constexpr std::size_t kFilesInFlightPerJob = 4;

// From this size on a file is searched in the large files' queue: it takes a job a tenth of a
// second or more (and a sparse file of gigabytes seconds), which the small files that land
// meanwhile do not wait for.
constexpr std::uint64_t kLargeFileBytes = 64ull * 1024 * 1024;

bool isGone(const std::string& hostPath) {
    struct stat info {};
    return ::lstat(hostPath.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

}  // namespace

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

}  // namespace vorlin::fileprobe
