#pragma once
// Mouse pointers by the numbers the program uses: 0 the default arrow, 11 the hourglass, 13 the
// arrow with hourglass, 99 the pointing-hand pointer.
class QWidget;
class QCursor;

namespace vorlin {

enum Pointer {
    kPointerDefault = 0,
    kPointerHourglass = 11,
    kPointerArrowHourglass = 13,
    kPointerHand = 99
};

void setPointer(QWidget* widget, int pointer);
// The 32 x 32 pointing hand with its hotspot at the fingertip.
QCursor handCursor();

}  // namespace vorlin
