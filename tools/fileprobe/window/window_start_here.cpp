// The window program's start: the window itself, with Qt, in this process.
#include "tools/fileprobe/window/window_start.h"

#include <QApplication>
#include <optional>

#include "kit/ToolLook.h"
#include "platform/host/desktop/display_access.h"
#include "platform/host/qt/display_start_guard.h"
#include "tools/fileprobe/command_line/command_line.h"
#include "tools/fileprobe/walking/host_paths.h"
#include "tools/fileprobe/window/probe_windows.h"

namespace vorlin::fileprobe {

int startWindowHere(int, char** argv, FileSystem& files,
                    const std::vector<std::string>& filesToShow, DatabaseCache* cache) {
    if (!host::displayConfigured()) {
        return refuseWindowWithoutDisplay();
    }
    std::optional<QApplication> app;
    int argc = 1;  // the file names are the window's, not Qt's options
    {
        host::DisplayStartGuard guard(synopsisText() + tryHelpText());
        app.emplace(argc, argv);
    }
    // The look of the program that launches it: the classic style and its faces.
    applyToolLook(*app);
    const auto windows = openProbeWindows(files, executableFolder(), filesToShow, cache);
    return app->exec();
}

}  // namespace vorlin::fileprobe
