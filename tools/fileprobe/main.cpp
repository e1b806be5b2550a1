// fileprobe: without arguments (or with --window) the "Scan Single File" window, as the program
// and the file manager launch it; with arguments a command-line scanner for scripts. The same
// entry point serves fileprobe-window, the window's own program, which fileprobe becomes when the
// window is wanted.
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/host_database_cache.h"
#include "platform/host/host_file_system.h"
#include "tools/fileprobe/command_line/command_line.h"
#include "tools/fileprobe/probe_command.h"
#include "tools/fileprobe/searching/processor_count.h"
#include "tools/fileprobe/walking/host_paths.h"
#include "tools/fileprobe/window/window_launch.h"

int main(int argc, char** argv) {
    using namespace vorlin::fileprobe;
    // Host paths only: the scanner reads the host's files, not the drives of a Wine prefix.
    vorlin::HostFileSystem files(std::nullopt);
    const std::unique_ptr<vorlin::DatabaseCache> cache = vorlin::makeUserDatabaseCache();
    if (argc <= 1) {
        return runProbeWindow(argc, argv, files, {}, cache.get());
    }
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const ParsedCommandLine parsed = parseCommandLine(arguments);
    if (parsed.commandLine && parsed.commandLine->window && !parsed.commandLine->help &&
        !parsed.commandLine->version) {
        vorlin::DatabaseCache* windowCache = parsed.commandLine->noCache ? nullptr : cache.get();
        return runProbeWindow(argc, argv, files, parsed.commandLine->paths, windowCache);
    }
    std::ios::sync_with_stdio(false);
    return runCommand(arguments, {files, executableFolder(), std::cout, std::cerr, std::cin,
                                  cache.get(), processorCount()});
}
