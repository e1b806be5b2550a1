#pragma once
// The command-line scanner: walks the given paths, searches every file with the program's
// matcher and read windows, hands each file's result to the output sinks and returns the exit
// status.
//
// Files are searched by -j jobs at a time; what is printed, in what order, and the exit status
// are the same for every number of jobs.
//
// Standard output, per file, in order of first discovery (read window by read window; within a
// window, signatures in database order, then the generic words):
//   PATH: Found SIGNATURE    once per distinct signature text found in the file
//   PATH: Suspicious WORD    once per generic word found in the file (--super only)
//   PATH: OK                 a file read whole without findings (--all only)
// Standard error: "PATH: cannot read (REASON)", "PATH: skipped (WHY)", then a summary.
// Paths and signatures are printed through escapeForOneLine. --json replaces both with the
// objects of json_output.h; standard error then carries only errors that end the run.
#include <iostream>
#include <optional>
#include <ostream>
#include <span>
#include <string>

#include "platform/database_cache.h"
#include "platform/file_system.h"

namespace vorlin::fileprobe {

struct CommandEnvironment {
    FileSystem& files;
    std::optional<std::string> programFolder;  // host path; holds the default Vorlin.dat
    std::ostream& out;
    std::ostream& err;
    std::istream& in = std::cin;  // the list of --files-from -
    // Where compiled databases are kept between runs; null: compiled every time.
    DatabaseCache* databaseCache = nullptr;
    // The number of jobs without -j. More than one needs a `files` that takes concurrent opens
    // and reads.
    unsigned processors = 1;
};

// `arguments` leaves out the program name. Returns kExitClean, kExitFound or kExitError; an
// error wins over a finding.
int runCommand(std::span<const std::string> arguments, const CommandEnvironment& environment);

}  // namespace vorlin::fileprobe
