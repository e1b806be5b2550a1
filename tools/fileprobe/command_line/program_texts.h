#pragma once
// The program's name, version line, exit statuses and the bound on -j: what the command line and
// every part that answers it share. The texts each part prints stand beside that part.
#include <string_view>

#include "version/version.h"

namespace vorlin::fileprobe {

inline constexpr std::string_view kProgramName = "fileprobe";
inline constexpr std::string_view kVersionLine = "fileprobe (Vorlin) " VORLIN_VERSION;

// Exit statuses of the command line, in the manner of grep and other scanners.
inline constexpr int kExitClean = 0;
inline constexpr int kExitFound = 1;
inline constexpr int kExitError = 2;

// The most files searched at a time (-j): far more than a disk can feed, few enough that the
// jobs' read windows and matcher scratch space stay small.
inline constexpr unsigned kMaxJobs = 256;

}  // namespace vorlin::fileprobe
