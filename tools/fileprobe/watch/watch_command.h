#pragma once
// `fileprobe --watch [FOLDER]...`: the folders named (or the default ones) are watched until
// SIGINT or SIGTERM, with the matcher and sinks the command line set up.
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>

#include "engine/matcher.h"
#include "platform/file_system.h"
#include "platform/folder_watch.h"
#include "tools/fileprobe/command_line/command_line.h"
#include "tools/fileprobe/printing/result_sink.h"

namespace vorlin::fileprobe {

struct WatchRequest {
    const CommandLine& line;
    FileSystem& files;
    const Matcher& matcher;
    ResultSink& sink;
    std::ostream& out;
    std::ostream& err;
    unsigned jobs = 1;
    // The host folder of the fileprobe executable, which the notification's "Show" starts.
    std::optional<std::string> programFolder;
    // The kernel's folder watch; unset: inotify.
    std::function<std::unique_ptr<FolderWatch>(std::error_code&)> openFolderWatch;
    // The watch ends when this becomes readable; -1: when SIGINT or SIGTERM comes.
    int stop = -1;
    // Named in the summary.
    std::optional<DatabaseInfo> database;
};

int runWatch(const WatchRequest& request);

}  // namespace vorlin::fileprobe
