#pragma once
// The composition root: the host services, the program-wide state, the three windows and the
// controllers that give them behaviour, created once and wired together here. Nothing else in
// the program creates host services, so every window and controller can be run in a test with
// fakes instead.
#include <memory>

#include "kit/AppState.h"
#include "platform/host/host_clock.h"
#include "platform/host/host_file_system.h"
#include "platform/host/qt_process.h"
#include "platform/host/qt_ui_services.h"
#include "platform/host/system_opener.h"
#include "platform/platform.h"

namespace vorlin {

class AboutWindow;
class BusyAnimation;
class ExplainCommand;
class HelpMenu;
class MainCommands;
class MainWindow;
class QuickHelp;
class SaveResultsCommand;
class ScanListBuilder;
class SearchController;
class SplashDeadline;
class SplashWindow;
class SponsorBanners;
class Startup;
class WaitingEventPump;

class VorlinApp {
  public:
    VorlinApp();
    ~VorlinApp();
    VorlinApp(const VorlinApp&) = delete;
    VorlinApp& operator=(const VorlinApp&) = delete;

    // The main window's Load: the start-up sequence, which shows the main window at its end or
    // ends the program.
    void start();

  private:
    void wire();

    // Host services; everything below holds references to them, so they come first.
    HostFileSystem files_;
    HostClock clock_;
    QtProcess process_;
    QtMessageBoxes messages_;
    SystemOpener opener_;
    QtRandom random_;
    QtEventPump events_;
    std::unique_ptr<WaitingEventPump> waitingEvents_;
    Platform platform_;

    AppState state_;

    // Windows: created hidden, never destroyed before the program ends.
    std::unique_ptr<MainWindow> mainWindow_;
    std::unique_ptr<SplashWindow> splashWindow_;
    std::unique_ptr<AboutWindow> aboutWindow_;

    // Controllers.
    std::unique_ptr<SponsorBanners> sponsorBanners_;
    std::unique_ptr<BusyAnimation> busyAnimation_;
    std::unique_ptr<SplashDeadline> splashDeadline_;
    std::unique_ptr<ScanListBuilder> scanListBuilder_;
    std::unique_ptr<HelpMenu> helpMenu_;
    std::unique_ptr<SearchController> searchController_;
    std::unique_ptr<MainCommands> mainCommands_;
    std::unique_ptr<ExplainCommand> explainCommand_;
    std::unique_ptr<SaveResultsCommand> saveResultsCommand_;
    std::unique_ptr<QuickHelp> quickHelp_;
    std::unique_ptr<Startup> startup_;
};

}  // namespace vorlin
