#include "app/QuickHelp.h"

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "app/DriveSelector.h"
#include "app/MainWindow.h"
#include "kit/PictureBox.h"

namespace vorlin {

QuickHelp::QuickHelp(MainWindow& mainWindow, QObject* parent)
    : QObject(parent), mainWindow_(mainWindow) {
    // Label5 is only the rim around the drive selector: the selector lies above it and takes the
    // pointer itself, without a text.
    mainWindow.Label5->stackUnder(mainWindow.Drive1);

    watch(mainWindow.Label5, quickhelp::kDrive);
    watch(mainWindow.Text1, quickhelp::kFileBox);
    watch(mainWindow.label2, quickhelp::kProgress);
    watch(mainWindow.Check1, quickhelp::kSuperDetective);
    watch(mainWindow.Command1, quickhelp::kSearch);
    watch(mainWindow.Command3, quickhelp::kStop);
    watch(mainWindow.list3, quickhelp::kProgramsFound);
    watch(mainWindow.List2, quickhelp::kAssociatedFiles);
    watch(mainWindow.Command4, quickhelp::kExplain);
    watch(mainWindow.Picture5, quickhelp::kSponsor);
    watch(mainWindow.Picture6, quickhelp::kLogo);
    watch(mainWindow.Label1, quickhelp::kInitial);
}

void QuickHelp::watch(QWidget* control, std::string_view text) {
    const Target target{control,
                        QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()))};
    auto follow = [this, &target](QWidget* widget) {
        widget->setMouseTracking(true);
        widget->installEventFilter(this);
        targets_.insert(widget, target);
    };
    follow(control);
    // A list's items are drawn on its viewport, which receives the pointer's movements.
    if (auto* scrollArea = qobject_cast<QAbstractScrollArea*>(control)) {
        follow(scrollArea->viewport());
    }
}

bool QuickHelp::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseMove) {
        const auto found = targets_.constFind(watched);
        // Event filters see events before a disabled widget drops them, so a disabled control,
        // or any control while the whole window is disabled, is passed over here.
        if (found != targets_.constEnd() && found->control->isEnabled() &&
            mainWindow_.isEnabled()) {
            mainWindow_.Label1->setText(found->text);
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace vorlin
