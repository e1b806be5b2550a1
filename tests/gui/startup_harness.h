#pragma once
// The start-up spine over FakePlatform: an in-memory drive set (`drive`), a clock that moves only
// when told, scripted message boxes and a process that records endNow. The windows are the real
// ones. Tests place files and drives on `drive` first, then call create(), which lists the drives
// in Drive1 the way the program does when its main window is created.
#include <QLabel>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/BusyAnimation.h"
#include "app/MainWindow.h"
#include "app/ScanListBuilder.h"
#include "app/SplashDeadline.h"
#include "app/SplashWindow.h"
#include "app/Startup.h"
#include "platform/platform.h"
#include "tests/gui/form1_controls.h"
#include "tests/support/fake_platform.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/path_list_paths.h"

namespace vorlin::testing {

// An in-memory file system whose current drive a test chooses.
class DriveSet : public MemoryFileSystem {
  public:
    std::optional<char> current = 'c';
    std::optional<char> currentDrive() override { return current; }
};

inline constexpr const char* kProgramFolder = "/opt/vorlin";
inline constexpr const char* kDatabasePath = "/opt/vorlin\\Vorlin.dat";
inline constexpr const char* kReleaseDateLabel = "Database Release Date: ";
inline constexpr const char* kProgramsLabel = "Spy Programs Supported:";

// Comes before FakePlatform among StartupHarness's bases, so the drive exists when the fakes are
// put over it.
struct StartupDrive {
    DriveSet drive;
};

class StartupHarness : public StartupDrive, public FakePlatform {
  public:
    StartupHarness()
        : FakePlatform(drive, kProgramFolder), label6(kReleaseDateLabel), label4(kProgramsLabel) {
        drive.addFile(kDatabasePath, "2002-01-15\r\nSpyOne\r\nSpyTwo\r\n");
        drive.addFolder("c:\\");
        // Time passes while the program waits, as it does on a real clock.
        waitingEvents.setHook([this] { clock.advance(std::chrono::seconds(1)); });
    }

    void create() {
        mainWindow = std::make_unique<MainWindow>();
        form = std::make_unique<Form1Controls>(*mainWindow);
        splash = std::make_unique<SplashWindow>(frame, recordBannerLoads());
        deadline = std::make_unique<SplashDeadline>(clock, waitingEvents);
        builder = std::make_unique<ScanListBuilder>(platform, *mainWindow, *splash, *deadline);
        startup =
            std::make_unique<Startup>(platform, frame, *mainWindow, *splash, *builder, *deadline,
                                      AboutLabels{&label6, &label4}, recordBannerLoads());
    }

    BannerLoad recordBannerLoads() {
        return [this](std::string_view base, QLabel* box) {
            bannerLoads.push_back({std::string(base), box});
        };
    }

    std::vector<std::string> scanList() const { return pathsOf(mainWindow->lists().List1); }
    std::vector<std::string> bannerNames() const {
        std::vector<std::string> names;
        for (const auto& load : bannerLoads) {
            names.push_back(load.baseName);
        }
        return names;
    }

    struct BannerLoadCall {
        std::string baseName;
        QLabel* box;
    };

    // The walk's event points are FakePlatform's `events`.
    CountingEventPump waitingEvents;  // the passes of the deadline wait
    BusyFrame frame;
    QLabel label6;
    QLabel label4;
    std::vector<BannerLoadCall> bannerLoads;

    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<Form1Controls> form;
    std::unique_ptr<SplashWindow> splash;
    std::unique_ptr<SplashDeadline> deadline;
    std::unique_ptr<ScanListBuilder> builder;
    std::unique_ptr<Startup> startup;
};

}  // namespace vorlin::testing
