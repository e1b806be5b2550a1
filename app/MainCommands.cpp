#include "app/MainCommands.h"

#include <QAction>
#include <QCloseEvent>
#include <QListWidget>
#include <QPushButton>

#include "app/CommandTexts.h"
#include "app/ListClicks.h"
#include "app/MainWindow.h"
#include "app/SearchController.h"
#include "platform/platform.h"

namespace vorlin {

MainCommands::MainCommands(Platform& platform, MainWindow& window, SearchController& search,
                           QObject* parent)
    : QObject(parent), platform_(platform), window_(window), search_(search) {
    // The window lives as long as the program: a close must never delete it.
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.installEventFilter(this);
    connect(window.Search, &QAction::triggered, this, &MainCommands::SearchSystem);
    connect(window.scanfile, &QAction::triggered, this, &MainCommands::ScanSingleFile);
    connect(window.Exit, &QAction::triggered, this, &MainCommands::ExitVorlin);
    connect(new ListClicks(window.List2), &ListClicks::Click, this, &MainCommands::List2Click);
    connect(new ListClicks(window.list3), &ListClicks::Click, this, &MainCommands::list3Click);
}

void MainCommands::SearchSystem() {
    window_.Search->setEnabled(false);
    search_.RunSearch();
}

void MainCommands::ScanSingleFile() {
    // A missing or unlaunchable scanner is passed over without a message.
    platform_.process.launch(platform_.process.programFolder() + std::string(commands::kFileProbe),
                             {}, WindowStyle::NormalFocus);
}

void MainCommands::ExitVorlin() {
    window_.close();
}

void MainCommands::List2Click() {
    if (window_.List2->count() > 0) {
        window_.Command4->setEnabled(true);
    }
}

void MainCommands::list3Click() {
    platform_.messages.show(commands::kProgramFoundHint, MessageButtons::Ok,
                            MessageIcon::Information, commands::kApplicationTitle);
}

bool MainCommands::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window_) {
        if (event->type() == QEvent::Close) {
            // Whatever its source and whatever is running, the program ends here; the window
            // itself never closes.
            event->ignore();
            CloseRequest();
            return true;
        }
        if (event->type() == QEvent::WindowStateChange) {
            MinimiseGuard();
        }
    }
    return QObject::eventFilter(watched, event);
}

void MainCommands::CloseRequest() {
    platform_.process.endNow();
}

// Tests the Search button rather than the search, so it also holds while the scan list is
// rebuilt.
void MainCommands::MinimiseGuard() {
    if (window_.Command1->isEnabled() || !window_.isMinimized()) {
        return;
    }
    window_.showNormal();
    platform_.messages.show(commands::kCannotMinimize, MessageButtons::Ok, MessageIcon::Information,
                            commands::kNoticeTitle);
}

}  // namespace vorlin
