// The program's start-up as main() runs it, headless, timed to the moment the main window is
// shown; then it quits. Beside it, the two steps that a large database makes slow, each timed by
// itself: reading Vorlin.dat and making the matcher (from the compiled-database cache when it
// holds an entry). Run from a copy of the program folder, which it reads Vorlin.dat from, by
// window_startup.sh.
//
// Usage: vorlin_window_startup_bench [--load-only]
// Prints: the seconds of each step, and (without --load-only) when the main window appeared.
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "app/HostServices.h"
#include "app/VorlinApp.h"
#include "engine/matcher.h"
#include "engine/signature_database.h"
#include "kit/ClassicLook.h"

namespace {

using namespace vorlin;
using Seconds = std::chrono::duration<double>;

const auto kStart = std::chrono::steady_clock::now();

double secondsSinceStart() {
    return Seconds(std::chrono::steady_clock::now() - kStart).count();
}

// Notes the first showing of the main window `Form1` and ends the event loop.
class MainWindowShown : public QObject {
  public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->objectName() == "Form1" && shownAt < 0) {
            shownAt = secondsSinceStart();
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return false;
    }
    double shownAt = -1;
};

void timeTheLoad(HostServices& host) {
    auto start = std::chrono::steady_clock::now();
    DatabaseLoad load = loadSignatureDatabase(host.files, host.process.programFolder());
    const double read = Seconds(std::chrono::steady_clock::now() - start).count();
    if (!load.database) {
        std::printf("database: %s\n", load.problem.c_str());
        return;
    }
    start = std::chrono::steady_clock::now();
    Matcher matcher(load.database->signatures, MatcherEngine::Automatic, host.databaseCache.get());
    const double made = Seconds(std::chrono::steady_clock::now() - start).count();
    std::printf("signatures %zu  read %.3f s  matcher %.3f s (cache %s)\n",
                load.database->signatures.size(), read, made, host.databaseCache ? "on" : "off");
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    Q_INIT_RESOURCE(images);
    QApplication application(argc, argv);
    applyClassicLook(application);
    HostServices host;
    timeTheLoad(host);
    if (argc > 1 && std::string_view(argv[1]) == "--load-only") {
        return 0;
    }

    MainWindowShown shown;
    application.installEventFilter(&shown);
    const double startAt = secondsSinceStart();
    VorlinApp vorlin(host.platform, host.waitingEvents);
    vorlin.start();
    if (shown.shownAt < 0) {
        application.exec();
    }
    std::printf("start-up began %.3f s, main window shown %.3f s after it\n", startAt,
                shown.shownAt - startAt);
    return 0;
}
