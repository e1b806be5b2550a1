#pragma once
// fileprobe's run: the command line, parsed once, decides between the help, the version, a watch
// (watch/watch_command.h), the window and a search (programMode). The search walks the given paths,
// searches every file with the program's matcher and read windows, hands each file's result to the
// output sinks and returns the exit status.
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
// Paths and signatures are printed through quoteName (line_escaping.h), reasons and messages
// through terminalSafe. --json replaces both with the
// objects of json_output.h; standard error then carries only errors that end the run.
#include <functional>
#include <iostream>
#include <optional>
#include <ostream>
#include <span>
#include <string>

#include "image_drive/client/image_drive.h"
#include "platform/database_cache.h"
#include "platform/file_system.h"
#include "platform/folder_watch.h"
#include "tools/fileprobe/command_line/command_line.h"
#include "tools/fileprobe/window/window_start.h"

namespace vorlin::fileprobe {

struct CommandEnvironment {
    FileSystem& files;
    std::optional<std::string> programFolder;  // host path; holds the default Vorlin.dat
    std::ostream& out;
    std::ostream& err;
    std::istream& in = std::cin;  // the list of --files-from -
    int inDescriptor = 0;         // the file of "fileprobe -"
    // Where compiled databases are kept between runs; null: compiled every time. --cache-dir
    // replaces it with a cache in the folder it names.
    DatabaseCache* databaseCache = nullptr;
    // The number of jobs without -j. More than one needs a `files` that takes concurrent opens
    // and reads.
    unsigned processors = 1;
    // The reader process of --image; by default the one beside the running program.
    host::ImageReaderSettings imageReader = host::defaultImageReaderSettings();
    // Shows the window on the command line's files and returns its exit status; unset, the
    // window is refused as needing a display.
    std::function<int(const CommandLine&, DatabaseCache*)> showWindow = nullptr;
    // --watch: the kernel's folder watch (unset: inotify), and a descriptor that ends the watch
    // when it becomes readable (-1: SIGINT or SIGTERM ends it).
    std::function<std::unique_ptr<FolderWatch>(std::error_code&)> openFolderWatch = nullptr;
    int watchStop = -1;
};

// Runs what the command line asks for. Returns kExitClean, kExitFound or kExitError; an error
// wins over a finding.
int runCommand(const ParsedCommandLine& parsed, const CommandEnvironment& environment);
// The same for `arguments` (without the program name).
int runCommand(std::span<const std::string> arguments, const CommandEnvironment& environment);

// The whole program on the host, for main(): `startWindow` is how this program shows the window.
int runFileprobe(int argc, char** argv, WindowStart startWindow);

}  // namespace vorlin::fileprobe
