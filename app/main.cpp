// Vorlin: searches the drives of a Wine prefix (or a mounted Windows disk) for known spy programs.
#include <QApplication>
#include <iostream>
#include <optional>

#include "app/HostServices.h"
#include "app/StartArguments.h"
#include "app/VorlinApp.h"
#include "kit/ClassicLook.h"
#include "platform/host/desktop/display_access.h"
#include "platform/host/qt/display_start_guard.h"
#include "version/version.h"

// Help and version are answered on standard output, with status 0, before any display or Qt object
// is needed.
int main(int argc, char** argv) {
    switch (vorlin::startRequest(argc, argv)) {
        case vorlin::StartRequest::Help:
            std::cout << vorlin::arguments::kUsage;
            return 0;
        case vorlin::StartRequest::Version:
            std::cout << vorlin::arguments::kVersionPrefix << vorlin::kVersion << '\n';
            return 0;
        case vorlin::StartRequest::Windows:
            break;
    }
    // The display is checked before QApplication is built, so a session without one ends with
    // Vorlin's own message and status.
    if (!vorlin::host::displayConfigured()) {
        std::cerr << vorlin::arguments::kNoDisplay;
        return vorlin::arguments::kNoDisplayStatus;
    }
    Q_INIT_RESOURCE(images);
    // Held in an optional so that it can be built inside the guard's scope and still outlive that
    // scope for exec().
    std::optional<QApplication> application;
    {
        vorlin::host::DisplayStartGuard guard(std::string(vorlin::arguments::kDisplayUnreachable));
        application.emplace(argc, argv);
    }
    vorlin::applyClassicLook(*application);
    vorlin::HostServices host;
    // host is declared first, so it is destroyed after the application that borrows its services.
    vorlin::VorlinApp vorlin(host.platform, host.waitingEvents);
    vorlin.start();
    return application->exec();
}
