#pragma once
// What `fileprobe --window FILE...` (the file manager's "Open With") opens: one window per file,
// each showing that file's report, cascading from the centre of the screen, or one empty window
// when no file is given.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/database_cache.h"
#include "platform/file_system.h"
#include "tools/fileprobe/window/probe_window.h"

namespace vorlin::fileprobe {

// `programFolder` is the host folder holding Vorlin.dat; `hostPaths` are the files to report on.
// The windows are shown; they live as long as the returned list.
std::vector<std::unique_ptr<ProbeWindow>> openProbeWindows(
    FileSystem& files, const std::optional<std::string>& programFolder,
    const std::vector<std::string>& hostPaths, DatabaseCache* cache = nullptr);

}  // namespace vorlin::fileprobe
