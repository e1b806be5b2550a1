/*
 * Runs the scan window in this process. It returns the usage at once when no display is
 * configured, builds the QApplication and sets the classic style. It then opens the windows and
 * runs the event loop until they are closed.
 */
#include "tools/fileprobe/window_launch.h"

#include <QApplication>
#include <iostream>
#include <optional>

#include "platform/host/display_access.h"
#include "platform/host/display_start_guard.h"
#include "tools/fileprobe/command_line.h"
#include "tools/fileprobe/host_paths.h"
#include "tools/fileprobe/probe_windows.h"
#include "tools/fileprobe/tool_texts.h"

namespace vorlin::fileprobe {
namespace {

constexpr const char* kClassicStyle = "Windows";

int noDisplay() {
    std::cerr << kProgramName
              << ": no display: the window cannot be shown; give files or folders to search "
                 "them here\n\n"
              << usageText();
    return kExitError;
}

}  // namespace

int runProbeWindow(int argc, char** argv, FileSystem& files,
                   const std::vector<std::string>& filesToShow, DatabaseCache* cache) {
    if (!host::displayConfigured()) {
        return noDisplay();
    }
    // Held in an optional so the QApplication can be built inside the guard's scope and still
    // outlive it.
    std::optional<QApplication> app;
    {
        host::DisplayStartGuard guard(usageText());
        app.emplace(argc, argv);
    }
    QApplication::setStyle(kClassicStyle);
    // The windows live in this local vector, so they stay alive until exec returns.
    const auto windows = openProbeWindows(files, executableFolder(), filesToShow, cache);
    return app->exec();
}

}  // namespace vorlin::fileprobe
