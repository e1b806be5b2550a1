#pragma once
// The composition root: the busy animations' shared frame, the three windows and the controllers
// that give them behaviour, created once and wired together here over the services it is handed.
// main() hands it the host's services (HostServices); a test hands it fakes and runs the real
// wiring.
#include <memory>

#include "app/BusyAnimation.h"

namespace vorlin {

class AboutWindow;
class EventPump;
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
struct Platform;

class VorlinApp {
  public:
    // `waitingEvents` runs the passes of the wait for the splash deadline; `platform.events` the
    // search's and the walk's event points. Both must outlive the application.
    VorlinApp(Platform& platform, EventPump& waitingEvents);
    ~VorlinApp();
    VorlinApp(const VorlinApp&) = delete;
    VorlinApp& operator=(const VorlinApp&) = delete;

    // The main window's Load: the start-up sequence, which shows the main window at its end or
    // ends the program.
    void start();

    // For tests that check the wiring.
    MainWindow& mainWindow() { return *mainWindow_; }
    SplashWindow& splashWindow() { return *splashWindow_; }
    AboutWindow& aboutWindow() { return *aboutWindow_; }
    BusyFrame& busyFrame() { return busyFrame_; }
    SponsorBanners& sponsorBanners() { return *sponsorBanners_; }

  private:
    void wire();

    Platform& platform_;
    EventPump& waitingEvents_;

    BusyFrame busyFrame_;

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
