/*
 * Turns the program's pointer numbers into Qt cursors on a widget, with the pointing hand drawn
 * from an image resource at fixed hotspot constants.
 */
#include "kit/Pointers.h"

#include <QCursor>
#include <QPixmap>
#include <QWidget>

#include "kit/images/cursor_hotspot.h"

namespace vorlin {

QCursor handCursor() {
    // Loaded once, on the first call; if the resource is missing, the pixmap stays null and Qt's
    // own pointing hand is used every time.
    static const QPixmap hand(":/images/hand_cursor.png");
    if (hand.isNull()) {
        return QCursor(Qt::PointingHandCursor);
    }
    return QCursor(hand, kHandHotspotX, kHandHotspotY);
}

void setPointer(QWidget* widget, int pointer) {
    switch (pointer) {
        case kPointerHourglass:
            widget->setCursor(Qt::WaitCursor);
            break;
        case kPointerArrowHourglass:
            widget->setCursor(Qt::BusyCursor);
            break;
        case kPointerHand:
            widget->setCursor(handCursor());
            break;
        // Any other number, kPointerDefault included, drops the widget's own cursor so that it
        // shows its parent's.
        default:
            widget->unsetCursor();
            break;
    }
}

}  // namespace vorlin
