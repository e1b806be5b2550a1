#pragma once
// Starts fileprobe's window: the one part of the program that needs a display and Qt. The window
// program links window_launch.cpp; fileprobe itself links window_handoff.cpp, which hands the
// command line over to the window program; a build without the windows links window_absent.cpp,
// which says there is no window.
#include <string>
#include <vector>

#include "platform/database_cache.h"
#include "platform/file_system.h"

namespace vorlin::fileprobe {

// Runs the window until it is closed, showing the reports of `filesToShow` (host paths) when
// there are any; returns the exit status. `argc`/`argv` are the whole command line as given.
int runProbeWindow(int argc, char** argv, FileSystem& files,
                   const std::vector<std::string>& filesToShow, DatabaseCache* cache);

// Without a display the window is refused with the usage, before Qt could abort the process.
int refuseWindowWithoutDisplay();

}  // namespace vorlin::fileprobe
