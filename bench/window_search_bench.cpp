// One search in the real main window, headless: the window is shown on Qt's offscreen platform
// (unless QT_QPA_PLATFORM says otherwise), its animation runs and its lists, progress label and
// file box are updated and painted as in the program; only the verdict box is answered by the
// benchmark. Timed from outside (window_search.sh) and, for the search alone, from inside.
//
// Usage: vorlin_window_search_bench DATABASE FOLDER [--super] [--cache-dir DIR]
//   DATABASE    a signature database in Vorlin.dat's form (release-date line, then signatures)
//   FOLDER      every regular file below it, in path order, makes the scan list
//   --cache-dir the compiled databases are kept in DIR, as the program keeps them in the user's
//               cache folder (without it they are compiled on every run)
// Prints: files, the two lists' entry counts, the verdict and the search's seconds.
#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/BusyAnimation.h"
#include "app/HostServices.h"
#include "app/MainWindow.h"
#include "app/ScanListBuilder.h"
#include "app/SearchController.h"
#include "engine/signature_database.h"
#include "kit/ClassicLook.h"
#include "platform/host/clock/host_clock.h"
#include "platform/host/desktop/system_opener.h"
#include "platform/host/drives/host_file_system.h"
#include "platform/host/files/host_database_cache.h"
#include "platform/host/qt/qt_process.h"
#include "platform/host/qt/qt_ui_services.h"
#include "platform/platform.h"

namespace {

using namespace vorlin;

// Answers the verdict at once and remembers it; a modal box would wait for a click.
class VerdictRecorder : public MessageBoxes {
  public:
    MessageAnswer show(std::string_view text, MessageButtons, MessageIcon,
                       std::string_view) override {
        verdict.assign(text);
        return MessageAnswer::Ok;
    }
    std::string verdict;
};

std::vector<std::string> filesBelow(const char* folder) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files.push_back(entry.path().string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s DATABASE FOLDER [--super] [--cache-dir DIR]\n", argv[0]);
        return 2;
    }
    bool super = false;
    std::unique_ptr<DatabaseCache> cache;
    for (int at = 3; at < argc; ++at) {
        const std::string_view option = argv[at];
        if (option == "--super") {
            super = true;
        } else if (option == "--cache-dir" && at + 1 < argc) {
            std::error_code error;
            cache = makeDatabaseCacheIn(argv[++at], error);
            if (!cache) {
                std::fprintf(stderr, "%s: %s\n", argv[at], error.message().c_str());
                return 2;
            }
        } else {
            std::fprintf(stderr, "unknown option %s\n", argv[at]);
            return 2;
        }
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    Q_INIT_RESOURCE(images);
    QApplication application(argc, argv);
    applyClassicLook(application);

    HostFileSystem files(std::nullopt);
    HostClock clock;
    QtProcess process;
    VerdictRecorder messages;
    SystemOpener opener;
    QtRandom random;
    // The program's own pass interval, so the window does as much work per second.
    QtEventPump events(kEventPassInterval);
    Platform platform{files, clock, process, messages, opener, random, events, nullptr};

    BusyFrame frame;
    UnlistedFolders unlisted;
    MainWindow window;
    SearchController search(platform, frame, window, unlisted);
    BusyAnimation animation(frame);
    QObject::connect(window.Timer1, &QTimer::timeout, &window, [&] { animation.stepMain(window); });

    DatabaseLoad load = loadSignatureDatabaseFrom(files, argv[1]);
    if (!load.database) {
        std::fprintf(stderr, "%s: %s\n", argv[1], load.problem.c_str());
        return 2;
    }
    std::vector<std::string> signatures = load.database->signatures;
    window.lists().List4 = signatures;
    window.lists().matcher = std::make_shared<const Matcher>(std::move(signatures),
                                                             MatcherEngine::Automatic, cache.get());
    const std::vector<std::string> paths = filesBelow(argv[2]);
    for (const std::string& path : paths) {
        window.lists().List1.push_back(path);
    }
    window.Check1->setChecked(super);
    window.show();
    application.processEvents();

    const auto start = std::chrono::steady_clock::now();
    window.Command1->click();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;

    std::printf("files %zu  list3 %d  List2 %d  search %.3f s  verdict: %s\n", paths.size(),
                window.list3->count(), window.List2->count(), took.count(),
                messages.verdict.c_str());
    return 0;
}
