#include "tools/fileprobe/window/probe_windows.h"

#include <QByteArray>
#include <QFile>
#include <algorithm>

#include "kit/ScreenCentre.h"
#include "tools/fileprobe/searching/probe_setup.h"
#include "tools/fileprobe/walking/host_paths.h"

namespace vorlin::fileprobe {
namespace {

// Several windows cascade from the centre, each a title bar's height further down and right, as
// desktop programs place theirs; the eleventh starts again at the centre.
constexpr int kCascadeStep = 24;
constexpr std::size_t kCascadeLength = 10;

}  // namespace

std::vector<std::unique_ptr<ProbeWindow>> openProbeWindows(
    FileSystem& files, const std::optional<std::string>& programFolder,
    const std::vector<std::string>& hostPaths, DatabaseCache* cache) {
    std::vector<std::unique_ptr<ProbeWindow>> windows;
    const std::size_t count = std::max<std::size_t>(hostPaths.size(), 1);
    for (std::size_t i = 0; i < count; ++i) {
        // Each window owns its matcher, as a window started alone does.
        ProbeSetup setup = programFolder
                               ? loadProbeSetup(files, pathTextForHostPath(*programFolder), cache)
                               : ProbeSetup{nullptr, {}, "cannot find the program folder"};
        windows.push_back(std::make_unique<ProbeWindow>(files, std::move(setup)));
        const int step = kCascadeStep * static_cast<int>(i % kCascadeLength);
        centreOnScreen(*windows.back(), QPoint(step, step));
        windows.back()->show();
        if (i < hostPaths.size()) {
            windows.back()->loadFile(QFile::decodeName(QByteArray::fromStdString(hostPaths[i])));
        }
    }
    return windows;
}

}  // namespace vorlin::fileprobe
