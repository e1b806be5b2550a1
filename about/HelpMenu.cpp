#include "about/HelpMenu.h"

#include <QAction>

#include "about/AboutWindow.h"
#include "about/Links.h"
#include "about/ManualCommand.h"
#include "app/MainWindow.h"
#include "app/PictureBox.h"
#include "platform/platform.h"

namespace vorlin {

HelpMenu::HelpMenu(Platform& platform, MainWindow& mainWindow, AboutWindow& aboutWindow,
                   QObject* parent)
    : QObject(parent) {
    connect(mainWindow.Manual, &QAction::triggered, this,
            [&platform] { runManualCommand(platform.process); });
    connect(mainWindow.About, &QAction::triggered, this,
            [&aboutWindow] { aboutWindow.showOverMainWindow(); });
    connect(mainWindow.Picture6, &PictureBox::clicked, this,
            [&platform] { platform.opener.open(links::webAddress(links::kHomePageHost)); });
}

}  // namespace vorlin
