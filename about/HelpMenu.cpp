/*
 * Wires the main window's Manual and About actions and its logo strip's click to their commands.
 * The handlers hold references to the platform and the About window, so both must outlive this
 * object.
 */
#include "about/HelpMenu.h"

#include <QAction>

#include "about/AboutWindow.h"
#include "about/Links.h"
#include "about/ManualCommand.h"
#include "kit/PictureBox.h"
#include "platform/platform.h"

namespace vorlin {

HelpMenu::HelpMenu(Platform& platform, HelpControls controls, AboutWindow& aboutWindow,
                   QObject* parent)
    : QObject(parent) {
    connect(controls.manual, &QAction::triggered, this,
            [&platform] { runManualCommand(platform.process); });
    connect(controls.about, &QAction::triggered, this,
            [&aboutWindow] { aboutWindow.showOverMainWindow(); });
    connect(controls.logoStrip, &PictureBox::clicked, this,
            [&platform] { platform.opener.open(links::webAddress(links::kHomePageHost)); });
}

}  // namespace vorlin
