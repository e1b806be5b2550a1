#pragma once
// The mouse pointer a widget shows, by the numbers of kit/Pointers.h, read from the cursor the
// widget has set: what the user sees, not a note kept beside it.
#include <QCursor>
#include <QWidget>

#include "kit/Pointers.h"

namespace vorlin::testing {

// -1 for a cursor that none of the program's pointers sets.
inline int shownPointer(const QWidget* widget) {
    if (!widget->testAttribute(Qt::WA_SetCursor)) {
        return kPointerDefault;
    }
    switch (widget->cursor().shape()) {
        case Qt::ArrowCursor:  // a window keeps this when its pointer is set back to the default
            return kPointerDefault;
        case Qt::WaitCursor:
            return kPointerHourglass;
        case Qt::BusyCursor:
            return kPointerArrowHourglass;
        case Qt::BitmapCursor:        // the drawn pointing hand
        case Qt::PointingHandCursor:  // the system's, when the picture is missing
            return kPointerHand;
        default:
            return -1;
    }
}

}  // namespace vorlin::testing
