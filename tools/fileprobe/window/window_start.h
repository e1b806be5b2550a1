#pragma once
// Starting fileprobe's window, the one part of the program that needs a display and Qt. Each
// program's main() hands runFileprobe the start that suits it:
//   startWindowHere          fileprobe-window (window_start_here.cpp): runs the window with Qt;
//   handOverToWindowProgram  fileprobe (window_start_handoff.cpp): replaces itself with the
//                            window program from its own folder, so that it never loads Qt;
//   refuseWindowInThisBuild  fileprobe in a build without the windows (window_start_absent.cpp):
//                            says there is no window.
#include <string>
#include <vector>

#include "platform/database_cache.h"
#include "platform/file_system.h"

namespace vorlin::fileprobe {

// Runs the window until it is closed, showing the reports of `filesToShow` (host paths) when
// there are any; returns the exit status. `argc`/`argv` are the whole command line as given.
using WindowStart = int (*)(int argc, char** argv, FileSystem& files,
                            const std::vector<std::string>& filesToShow, DatabaseCache* cache);

int startWindowHere(int argc, char** argv, FileSystem& files,
                    const std::vector<std::string>& filesToShow, DatabaseCache* cache);
int handOverToWindowProgram(int argc, char** argv, FileSystem& files,
                            const std::vector<std::string>& filesToShow, DatabaseCache* cache);
int refuseWindowInThisBuild(int argc, char** argv, FileSystem& files,
                            const std::vector<std::string>& filesToShow, DatabaseCache* cache);

// Without a display the window is refused with the usage, before Qt could abort the process
// (window_start_refusal.cpp).
int refuseWindowWithoutDisplay();

}  // namespace vorlin::fileprobe
