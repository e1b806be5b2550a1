/*
 * Fills the drive combo box: each entry reads as the lower-case letter and a colon and keeps the
 * letter as item data, which setDrive searches, adding a not-ready entry when nothing matches.
 */
#include "app/DriveSelector.h"

#include <cctype>

#include "kit/ClassicItemDelegate.h"

namespace vorlin {
namespace {

QString driveText(char letter, bool ready) {
    QString text = QString(QChar(std::tolower(static_cast<unsigned char>(letter)))) + ":";
    return ready ? text : text + " [not ready]";
}

}  // namespace

DriveSelector::DriveSelector(QWidget* parent) : QComboBox(parent) {
    setItemDelegate(new ClassicItemDelegate(this));
    connect(this, &QComboBox::currentIndexChanged, this, [this] { emit Change(); });
}

void DriveSelector::setDrives(const std::vector<Drive>& drives) {
    // Blocked so that refilling the list emits no Change.
    const QSignalBlocker quiet(this);
    clear();
    for (const Drive& drive : drives) {
        addItem(driveText(drive.letter, drive.ready), QChar(drive.letter));
    }
}

QString DriveSelector::drive() const {
    // Drops any suffix: "c: [not ready]" gives "c:".
    return currentText().left(2);
}

void DriveSelector::setDrive(char letter) {
    const QChar wanted(std::tolower(static_cast<unsigned char>(letter)));
    int index = findData(wanted);
    if (index < 0) {
        addItem(driveText(wanted.toLatin1(), false), wanted);
        index = count() - 1;
    }
    setCurrentIndex(index);
}

}  // namespace vorlin
