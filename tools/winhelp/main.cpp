// winhelp: Vorlin's help viewer. Vorlin starts it with the path of its help file, Vorlin.hlp,
// which holds the manual in Markdown. A second viewer of the same file brings the first one to
// the front and exits.
//
//   winhelp HELPFILE

#include "help_document.h"
#include "help_instance.h"
#include "help_window.h"

#include <QApplication>
#include <QFileInfo>
#include <cstdio>
#include <cstring>
#include <optional>

#include "kit/ScreenCentre.h"
#include "kit/ToolLook.h"
#include "platform/host/desktop/display_access.h"
#include "platform/host/qt/display_start_guard.h"

namespace {

constexpr int kUsageError = 2;

bool asksForHelp(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    const QByteArray usage = winhelp::kUsage.toUtf8() + "\n";
    if (asksForHelp(argc, argv)) {
        std::fputs(usage.constData(), stdout);
        return 0;
    }
    if (!vorlin::host::displayConfigured()) {
        std::fprintf(stderr, "winhelp: no display: the help cannot be shown\n\n%s",
                     usage.constData());
        return kUsageError;
    }
    std::optional<QApplication> app;
    {
        vorlin::host::DisplayStartGuard guard(usage.toStdString());
        app.emplace(argc, argv);
    }
    // The look of the program that starts it: the classic style and its faces.
    vorlin::applyToolLook(*app);

    const QStringList arguments = QApplication::arguments().mid(1);
    const winhelp::HelpSource source = winhelp::helpForArguments(arguments);
    if (!source.message.isEmpty()) {
        std::fprintf(stderr, "winhelp: %s\n", source.message.toLocal8Bit().constData());
    }
    winhelp::HelpWindow window;
    winhelp::ViewerInstance instance;
    if (source.message.isEmpty()) {
        const QString name = winhelp::instanceName(arguments.front());
        if (winhelp::handOverToRunningViewer(name)) {
            return 0;
        }
        instance.listen(name);
        QObject::connect(&instance, &winhelp::ViewerInstance::raiseRequested, &window, [&window] {
            window.showNormal();
            window.raise();
            window.activateWindow();
            QApplication::alert(&window);  // marked by the window manager if not let forward
        });
    }
    window.showHelp(
        source, arguments.size() == 1 ? QFileInfo(arguments.front()).absolutePath() : QString());
    vorlin::centreOnScreen(window);
    window.show();
    return QApplication::exec();
}
