/*
 * Owns the program's windows and controllers and creates them in dependency order, since most take
 * references to objects made before them. The main window comes first and Startup last, because
 * Startup uses nearly all the others. The constructor only builds and connects. The start-up
 * sequence runs later in start, so that every timer and banner is wired before the first window
 * appears. The splash and main windows share one BusyFrame, and the same banner loader serves
 * both.
 */
#include "app/VorlinApp.h"

#include <QLabel>
#include <QTimer>
#include <string_view>

#include "about/AboutWindow.h"
#include "about/HelpMenu.h"
#include "app/BusyAnimation.h"
#include "app/ExplainCommand.h"
#include "app/MainCommands.h"
#include "app/MainWindow.h"
#include "app/QuickHelp.h"
#include "app/SaveResultsCommand.h"
#include "app/ScanListBuilder.h"
#include "app/SearchController.h"
#include "app/SplashDeadline.h"
#include "app/SplashWindow.h"
#include "app/Startup.h"
#include "kit/PictureBox.h"
#include "platform/platform.h"
#include "sponsor/SponsorBanners.h"

namespace vorlin {

VorlinApp::VorlinApp(Platform& platform, EventPump& waitingEvents)
    : platform_(platform), waitingEvents_(waitingEvents) {
    mainWindow_ = std::make_unique<MainWindow>();
    sponsorBanners_ = std::make_unique<SponsorBanners>(platform_);
    // The lambda reads sponsorBanners_ only when it is called. It works for as long as this object
    // and its banners exist.
    const BannerLoad loadBanner = [this](std::string_view baseName, QLabel* box) {
        sponsorBanners_->LoadSponsorBanner(baseName, box);
    };
    splashWindow_ = std::make_unique<SplashWindow>(busyFrame_, loadBanner);
    aboutWindow_ = std::make_unique<AboutWindow>(platform_, *mainWindow_);
    busyAnimation_ = std::make_unique<BusyAnimation>(busyFrame_);
    splashDeadline_ = std::make_unique<SplashDeadline>(platform_.clock, waitingEvents_);
    scanListBuilder_ = std::make_unique<ScanListBuilder>(platform_, *mainWindow_, *splashWindow_,
                                                         *splashDeadline_);
    helpMenu_ = std::make_unique<HelpMenu>(
        platform_, HelpControls{mainWindow_->Manual, mainWindow_->About, mainWindow_->Picture6},
        *aboutWindow_);
    // The controller keeps a reference to the builder's UnlistedFolders, so each search's verdict
    // sees whatever the most recent scan-list build left there.
    searchController_ = std::make_unique<SearchController>(platform_, busyFrame_, *mainWindow_,
                                                           scanListBuilder_->unlistedFolders());
    mainCommands_ = std::make_unique<MainCommands>(platform_, *mainWindow_, *searchController_);
    explainCommand_ = std::make_unique<ExplainCommand>(platform_, *mainWindow_);
    saveResultsCommand_ = std::make_unique<SaveResultsCommand>(platform_, *mainWindow_);
    quickHelp_ = std::make_unique<QuickHelp>(*mainWindow_);
    startup_ = std::make_unique<Startup>(
        platform_, busyFrame_, *mainWindow_, *splashWindow_, *scanListBuilder_, *splashDeadline_,
        AboutLabels{aboutWindow_->Label6, aboutWindow_->Label4}, loadBanner);
    wire();
}

VorlinApp::~VorlinApp() = default;

// Each connection uses its window as context, so it is dropped if that window is destroyed first.
void VorlinApp::wire() {
    // Busy animations: each window's Timer1 steps the shared FrameCounter.
    QObject::connect(mainWindow_->Timer1, &QTimer::timeout, mainWindow_.get(),
                     [this] { busyAnimation_->stepMain(*mainWindow_); });
    QObject::connect(splashWindow_->Timer1, &QTimer::timeout, splashWindow_.get(),
                     [this] { busyAnimation_->stepSplash(*splashWindow_); });

    // Sponsor banners: rotation, banner clicks and the Visit Current Sponsor command.
    sponsorBanners_->attach(mainWindow_->Picture5, mainWindow_->Timer2, mainWindow_->visit);
    sponsorBanners_->attachSplash(splashWindow_->Picture3);
}

// Kept out of the constructor so that showSplash starts a Timer1 that wire has already connected
// to the animation.
void VorlinApp::start() {
    startup_->Load();
}

}  // namespace vorlin
