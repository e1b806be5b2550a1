// fileprobe: without arguments (or with --window) the "Scan Single File" window, as the program
// and the file manager launch it; with arguments a command-line scanner for scripts.
#include <QApplication>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/display_access.h"
#include "platform/host/display_start_guard.h"
#include "platform/host/host_database_cache.h"
#include "platform/host/host_file_system.h"
#include "tools/fileprobe/command_line.h"
#include "tools/fileprobe/host_paths.h"
#include "tools/fileprobe/probe_command.h"
#include "tools/fileprobe/probe_windows.h"
#include "tools/fileprobe/processor_count.h"
#include "tools/fileprobe/tool_texts.h"

namespace {

constexpr const char* kClassicStyle = "Windows";

int noDisplay() {
    std::cerr << vorlin::fileprobe::kProgramName
              << ": no display: the window cannot be shown; give files or folders to search "
                 "them here\n\n"
              << vorlin::fileprobe::usageText();
    return vorlin::fileprobe::kExitError;
}

// The window, showing the reports of `files` (host paths) when there are any.
int runWindow(int argc, char** argv, vorlin::FileSystem& files,
              const std::vector<std::string>& filesToShow, vorlin::DatabaseCache* cache) {
    using namespace vorlin::fileprobe;
    if (!vorlin::host::displayConfigured()) {
        return noDisplay();
    }
    std::optional<QApplication> app;
    {
        vorlin::host::DisplayStartGuard guard(usageText());
        app.emplace(argc, argv);
    }
    QApplication::setStyle(kClassicStyle);
    const auto windows = openProbeWindows(files, executableFolder(), filesToShow, cache);
    return app->exec();
}

}  // namespace

int main(int argc, char** argv) {
    // Host paths only: the scanner reads the host's files, not the drives of a Wine prefix.
    vorlin::HostFileSystem files(std::nullopt);
    const std::unique_ptr<vorlin::DatabaseCache> cache = vorlin::makeUserDatabaseCache();
    if (argc <= 1) {
        return runWindow(argc, argv, files, {}, cache.get());
    }
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const vorlin::fileprobe::ParsedCommandLine parsed =
        vorlin::fileprobe::parseCommandLine(arguments);
    if (parsed.commandLine && parsed.commandLine->window && !parsed.commandLine->help &&
        !parsed.commandLine->version) {
        int qtArgc = 1;  // the file names are the window's, not Qt's options
        vorlin::DatabaseCache* windowCache = parsed.commandLine->noCache ? nullptr : cache.get();
        return runWindow(qtArgc, argv, files, parsed.commandLine->paths, windowCache);
    }
    std::ios::sync_with_stdio(false);
    return vorlin::fileprobe::runCommand(
        arguments, {files, vorlin::fileprobe::executableFolder(), std::cout, std::cerr, std::cin,
                    cache.get(), vorlin::fileprobe::processorCount()});
}
