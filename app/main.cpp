// Vorlin: searches the drives of a Wine prefix (or a mounted Windows disk) for known spy programs.
#include <QApplication>

#include "app/HostServices.h"
#include "app/VorlinApp.h"
#include "kit/ClassicLook.h"

int main(int argc, char** argv) {
    Q_INIT_RESOURCE(images);
    QApplication application(argc, argv);
    vorlin::applyClassicLook(application);
    vorlin::HostServices host;
    vorlin::VorlinApp vorlin(host.platform, host.waitingEvents);
    vorlin.start();
    return application.exec();
}
