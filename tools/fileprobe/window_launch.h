#pragma once
// Starts fileprobe's window: the one part of the program that needs a display and Qt. A build
// without the windows links window_absent.cpp instead, which says so.
#include <string>
#include <vector>

#include "platform/database_cache.h"
#include "platform/file_system.h"

namespace vorlin::fileprobe {

// Runs the window until it is closed, showing the reports of `filesToShow` (host paths) when
// there are any; returns the exit status.
int runProbeWindow(int argc, char** argv, FileSystem& files,
                   const std::vector<std::string>& filesToShow, DatabaseCache* cache);

}  // namespace vorlin::fileprobe
