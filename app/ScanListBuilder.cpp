/*
 * Fills the hidden scan list, List1, with the files of drives C up to the drive chosen in Drive1,
 * plus registry files. The constructor loads Drive1's drives with its signals blocked, then
 * connects its Change signal to the full rebuild. BuildInitialScanList walks only the C root. The
 * rebuild clears the list, shows the splash window and disables the main window while walking each
 * drive, then waits on the splash deadline before restoring. Walk passes the walk's event points
 * to the event pump and counts unlisted folders.
 */
#include "app/ScanListBuilder.h"

#include <QPushButton>
#include <QSignalBlocker>
#include <cctype>
#include <string_view>

#include "app/CommandTexts.h"
#include "app/DriveSelector.h"
#include "app/MainWindow.h"
#include "app/SplashDeadline.h"
#include "app/SplashWindow.h"
#include "engine/directory_walk.h"
#include "engine/scan_list.h"
#include "kit/Pointers.h"
#include "platform/platform.h"

namespace vorlin {
namespace {

constexpr std::string_view kChooseDriveC = "Choose drive C or higher.";
constexpr char kFirstScannedDrive = 'c';
constexpr std::string_view kStartupRoot = "c:\\";

}  // namespace

// Hands the walk's event points to the event pump and notes the folders it could not list.
class ScanListBuilder::Walk : public WalkObserver {
  public:
    Walk(EventPump& events, UnlistedFolders& unlisted) : events_(events), unlisted_(unlisted) {}

    void processPendingEvents() override { events_.processPendingEvents(); }
    void folderNotListed(std::string_view folder, std::error_code /*error*/) override {
        ++unlisted_.count;
        // Every unlisted folder is counted, but only the first kRemembered paths are kept.
        if (unlisted_.first.size() < UnlistedFolders::kRemembered) {
            unlisted_.first.emplace_back(folder);
        }
    }

  private:
    EventPump& events_;
    UnlistedFolders& unlisted_;
};

ScanListBuilder::ScanListBuilder(Platform& platform, MainWindow& mainWindow,
                                 SplashWindow& splashWindow, SplashDeadline& splashDeadline,
                                 QObject* parent)
    : QObject(parent),
      platform_(platform),
      mainWindow_(mainWindow),
      splashWindow_(splashWindow),
      splashDeadline_(splashDeadline) {
    {
        // Choosing the start drive is not a change of selection: nothing is built yet.
        const QSignalBlocker quiet(mainWindow_.Drive1);
        mainWindow_.Drive1->setDrives(platform_.files.drives());
        // With no current drive, the selector starts on C.
        mainWindow_.Drive1->setDrive(platform_.files.currentDrive().value_or(kFirstScannedDrive));
    }
    connect(mainWindow_.Drive1, &DriveSelector::Change, this,
            &ScanListBuilder::BuildScanListForDrives);
}

char ScanListBuilder::chosenLetter() const {
    const QString drive = mainWindow_.Drive1->drive();
    if (drive.isEmpty()) {
        return '\0';
    }
    // Takes the first character, lower-cased: a drive text starting with 'D' gives 'd', and an
    // empty selection gives '\0'.
    return static_cast<char>(std::tolower(static_cast<unsigned char>(drive.front().toLatin1())));
}

void ScanListBuilder::BuildInitialScanList() {
    // When the selector is not on C, it is moved there and this returns without building; as the
    // handler's own comment says, that change runs BuildScanListForDrives for C.
    if (chosenLetter() != kFirstScannedDrive) {
        mainWindow_.Drive1->setDrive(kFirstScannedDrive);
        return;
    }
    PathList& scanList = mainWindow_.lists().List1;
    unlisted_ = {};
    Walk walk(platform_.events, unlisted_);
    // Only the C root is walked here, and List1 is not cleared first.
    appendDriveFiles(scanList, platform_.files, kStartupRoot, walk);
    appendRegistryFiles(scanList);
}

void ScanListBuilder::BuildScanListForDrives() {
    const char chosen = chosenLetter();
    if (chosen == 'a' || chosen == 'b') {
        // The change back to C runs this handler again, for drive C, to its end.
        mainWindow_.Drive1->setDrive(kFirstScannedDrive);
        platform_.messages.show(kChooseDriveC, MessageButtons::Ok, MessageIcon::None,
                                commands::kApplicationTitle);
        return;
    }

    splashWindow_.showSplash();
    // The window stays disabled for the whole walk, so input is refused while the walk pumps
    // events.
    mainWindow_.setEnabled(false);
    setPointer(&mainWindow_, kPointerHourglass);
    setPointer(&splashWindow_, kPointerHourglass);
    mainWindow_.Command1->setEnabled(false);
    mainWindow_.Drive1->setEnabled(false);

    PathList& scanList = mainWindow_.lists().List1;
    scanList.clear();
    unlisted_ = {};
    Walk walk(platform_.events, unlisted_);
    // Letters run upward from 'C': 'e' walks C, D and E. '\0' is below 'C', so no drive is walked
    // and only registry files are added.
    const char last = static_cast<char>(std::toupper(static_cast<unsigned char>(chosen)));
    for (char letter = 'C'; letter <= last; ++letter) {
        appendDriveFiles(scanList, platform_.files, driveRoot(letter), walk);
    }
    appendRegistryFiles(scanList);

    // Everything disabled above is restored only after this wait returns.
    splashDeadline_.WaitForSplashDeadline();

    setPointer(&splashWindow_, kPointerDefault);
    splashWindow_.hide();
    mainWindow_.setEnabled(true);
    setPointer(&mainWindow_, kPointerDefault);
    mainWindow_.Command1->setEnabled(true);
    mainWindow_.Drive1->setEnabled(true);
}

}  // namespace vorlin
