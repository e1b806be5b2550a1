#pragma once
// The scan list List1: built for drive C at start-up, and rebuilt for the drives from C up to the
// one chosen in Drive1 whenever its selection changes, behind the splash window.
#include <QObject>
#include <cstddef>
#include <string>
#include <vector>

#include "engine/limits.h"

namespace vorlin {

class MainWindow;
class SplashDeadline;
class SplashWindow;
struct Platform;

// The folders the last build could not list: they and everything below them went unsearched.
struct UnlistedFolders {
    // How many paths are kept; the count goes on past them.
    static constexpr std::size_t kRemembered = kUnlistedFoldersKept;

    std::size_t count = 0;
    std::vector<std::string> first;  // the first kRemembered of them, in the order met
};

class ScanListBuilder : public QObject {
    Q_OBJECT
  public:
    // Lists the drives in Drive1, starting on the current drive (C when there is none), and
    // connects Drive1's Change to BuildScanListForDrives.
    ScanListBuilder(Platform& platform, MainWindow& mainWindow, SplashWindow& splashWindow,
                    SplashDeadline& splashDeadline, QObject* parent = nullptr);

    // Start-up: walks drive C when Drive1 is on it; otherwise selects drive C, and that change
    // builds the list for drive C alone before this returns.
    void BuildInitialScanList();
    // Drive1's Change: rebuilds the list for drives C up to the chosen one. Drive A or B is
    // turned back to C (a nested rebuild), then "Choose drive C or higher." is shown.
    void BuildScanListForDrives();

    const UnlistedFolders& unlistedFolders() const { return unlisted_; }

  private:
    class Walk;
    char chosenLetter() const;

    Platform& platform_;
    MainWindow& mainWindow_;
    SplashWindow& splashWindow_;
    SplashDeadline& splashDeadline_;
    UnlistedFolders unlisted_;
};

}  // namespace vorlin
