#pragma once
#include <QPoint>

class QWidget;

namespace vorlin {

// Moves a top-level window so that its outer rectangle (title bar and border included) is
// centred on its screen, moved further by `offset` (a cascade of windows). A window manager tells
// the frame only after the window is first shown; the window is then centred again, once, by its
// framed size.
void centreOnScreen(QWidget& window, QPoint offset = {});

}  // namespace vorlin
