#pragma once
// The main window's Load: the start-up sequence. It keeps a second copy from running, puts up the
// splash window, loads the signature database, builds the scan list for drive C, holds the
// splash window until SplashDeadline, loads the start-up sponsor banner and shows the main
// window. A second copy and a database that cannot be loaded end the program at once.
#include "app/SplashWindow.h"

class QLabel;

namespace vorlin {

class MainWindow;
class ScanListBuilder;
class SplashDeadline;
struct BusyFrame;
struct Platform;

// The About window's labels that the database load appends to.
struct AboutLabels {
    QLabel* Label6;  // release date
    QLabel* Label4;  // number of programs supported
};

class Startup {
  public:
    Startup(Platform& platform, BusyFrame& frame, MainWindow& mainWindow,
            SplashWindow& splashWindow, ScanListBuilder& scanListBuilder,
            SplashDeadline& splashDeadline, AboutLabels aboutLabels, BannerLoad loadBanner);

    // The whole sequence; the main window is shown at its end unless the program was ended.
    void Load();
    // Fills List4, compiles the matcher and writes the About labels. On failure shows "Vorlin is
    // not set up properly to run.", ends the program and returns false.
    bool LoadSignatureDatabase();

  private:
    Platform& platform_;
    BusyFrame& frame_;
    MainWindow& mainWindow_;
    SplashWindow& splashWindow_;
    ScanListBuilder& scanListBuilder_;
    SplashDeadline& splashDeadline_;
    AboutLabels aboutLabels_;
    BannerLoad loadBanner_;
};

}  // namespace vorlin
