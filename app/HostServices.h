#pragma once
// The host's own services: the Wine prefix's drives, the clock, this process, message boxes, the
// system's opener, random numbers and the event pumps. main() creates them once, after the
// QApplication, and hands them to VorlinApp; tests hand in fakes instead.
#include <chrono>
#include <memory>

#include "app/WaitingEventPump.h"

#include "platform/host/clock/host_clock.h"
#include "platform/host/desktop/system_opener.h"
#include "platform/host/drives/host_file_system.h"
#include "platform/host/files/host_database_cache.h"
#include "platform/host/qt/qt_process.h"
#include "platform/host/qt/qt_ui_services.h"
#include "platform/platform.h"

namespace vorlin {

// The search hands over to the event loop once per 32 KiB read window. Passes closer together
// than one frame of a 60 Hz screen add nothing a person could see; each repaints what changed
// and lays out the grown results lists, which costs the search its speed.
inline constexpr std::chrono::milliseconds kEventPassInterval{16};

struct HostServices {
    HostServices();
    HostServices(const HostServices&) = delete;
    HostServices& operator=(const HostServices&) = delete;

    HostFileSystem files;
    HostClock clock;
    QtProcess process;
    QtMessageBoxes messages;
    SystemOpener opener;
    QtRandom random;
    // The search's and the walk's event points.
    QtEventPump events;
    // The passes of the wait for the splash deadline.
    WaitingEventPump waitingEvents;
    // Compiled signature databases kept between runs; null when no cache folder is known.
    std::unique_ptr<DatabaseCache> databaseCache;
    // Refers to the services above, so it comes last.
    Platform platform;
};

}  // namespace vorlin
