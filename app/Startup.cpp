/*
 * Runs start-up in a fixed order around the splash window. The deadline is set just before the
 * splash appears, so the database load and the scan-list build use up the hold instead of adding
 * to it. The main window shows only after the splash is hidden. LoadSignatureDatabase compiles the
 * loaded signatures into a Matcher and moves both into the main window's hidden lists, where
 * searches read them.
 */
#include "app/Startup.h"

#include <QLabel>
#include <cstdio>
#include <string>
#include <string_view>

#include "app/BusyAnimation.h"
#include "app/CommandTexts.h"
#include "app/MainWindow.h"
#include "app/ScanListBuilder.h"
#include "app/SplashDeadline.h"
#include "engine/matcher.h"
#include "engine/scan_list.h"
#include "engine/signature_database.h"
#include "engine/texts.h"
#include "kit/PictureBox.h"
#include "kit/ScreenCentre.h"
#include "platform/host/qt/qt_ui_services.h"
#include "platform/platform.h"

namespace vorlin {
namespace {

constexpr std::string_view kStartupSponsorBaseName = "banner0";

}  // namespace

Startup::Startup(Platform& platform, BusyFrame& frame, MainWindow& mainWindow,
                 SplashWindow& splashWindow, ScanListBuilder& scanListBuilder,
                 SplashDeadline& splashDeadline, AboutLabels aboutLabels, BannerLoad loadBanner)
    : platform_(platform),
      frame_(frame),
      mainWindow_(mainWindow),
      splashWindow_(splashWindow),
      scanListBuilder_(scanListBuilder),
      splashDeadline_(splashDeadline),
      aboutLabels_(aboutLabels),
      loadBanner_(std::move(loadBanner)) {}

void Startup::Load() {
    centreOnScreen(mainWindow_);
    // A second copy stops here, before the deadline is set or any window appears; the return keeps
    // the rest of the sequence from running.
    if (!platform_.process.claimSingleInstance()) {
        platform_.process.endNow();
        return;
    }
    splashDeadline_.set();
    splashWindow_.showSplash();
    // On failure the message has already been shown and the program ended, so nothing further
    // runs.
    if (!LoadSignatureDatabase()) {
        return;
    }
    scanListBuilder_.BuildInitialScanList();
    // This works on the finished List1, so it has to follow the build.
    RemoveOwnExecutable(mainWindow_.lists().List1);
    splashDeadline_.WaitForSplashDeadline();
    splashWindow_.hide();
    // The counter is shared with the splash window's animation, so the main window's busy
    // animation starts from its first frame.
    frame_.FrameCounter = 0;
    if (loadBanner_) {
        loadBanner_(kStartupSponsorBaseName, mainWindow_.Picture5);
    }
    mainWindow_.show();
}

bool Startup::LoadSignatureDatabase() {
    DatabaseLoad load = loadSignatureDatabase(platform_.files, platform_.process.programFolder());
    std::shared_ptr<const Matcher> matcher;
    // Compilation is attempted only for a database that loaded. A MatcherError leaves matcher null
    // and replaces load.problem with its message, so both kinds of failure reach the same report
    // below.
    if (load.database) {
        try {
            matcher = std::make_shared<const Matcher>(
                load.database->signatures, MatcherEngine::Automatic, platform_.databaseCache);
        } catch (const MatcherError& error) {
            load.problem = error.what();
        }
    }
    if (!matcher) {
        // The box is all the user sees; the reason goes to the log for whoever set it up.
        std::fprintf(stderr, "vorlin: %s\n", load.problem.c_str());
        platform_.messages.show(texts::kSetupFailure, MessageButtons::Ok, MessageIcon::None,
                                commands::kApplicationTitle);
        platform_.process.endNow();
        return false;
    }

    SignatureDatabase& database = *load.database;
    // The release date and the program count are appended to whatever text the About labels
    // already hold.
    aboutLabels_.Label6->setText(aboutLabels_.Label6->text() + displayText(database.releaseDate));
    aboutLabels_.Label4->setText(
        aboutLabels_.Label4->text() +
        QString::fromStdString(supportedProgramsText(database.signatures.size())));
    HiddenLists& lists = mainWindow_.lists();
    // The signature count for Label4 is read above, before this move takes the vector out of the
    // database.
    lists.List4 = std::move(database.signatures);
    lists.matcher = std::move(matcher);
    return true;
}

}  // namespace vorlin
