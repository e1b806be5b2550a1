#pragma once
#include <QComboBox>
#include <vector>

#include "platform/file_system.h"

namespace vorlin {

// The drive selector `Drive1`: lists the machine's drives. Its drive text starts with the drive
// letter in lower case. Every change of the selection, by the user or by setDrive(), emits
// Change() at once, also while a Change handler is still running.
class DriveSelector : public QComboBox {
    Q_OBJECT
  public:
    explicit DriveSelector(QWidget* parent = nullptr);

    void setDrives(const std::vector<Drive>& drives);
    // "c:", or empty when no drive is listed.
    QString drive() const;
    // Selects the drive with this letter (any case); a letter that is not listed is added.
    void setDrive(char letter);

  signals:
    void Change();
};

}  // namespace vorlin
