/*
 * Reports one searched file: its result is added to the totals, written to the sink and flushed at
 * once, so each result shows as its search ends. The companion, if any, is then told, with the
 * name the user gave the watched folder the file lies in.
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

void WatchRun::report(const FileResult& result, std::uint64_t bytesRead,
                      const std::string& hostPath, std::optional<WatchId> folder) {
    totals_.add(result, bytesRead);
    sink_.file(result);
    sink_.flush();
    // An empty host path skips the companion; without a folder the companion gets an empty
    // watched-folder name.
    if (companion_ && !hostPath.empty()) {
        companion_->fileReported(result, hostPath,
                                 folder ? tree_.rootShownPath(*folder) : std::string());
    }
}

}  // namespace vorlin::fileprobe
