#pragma once
class QWidget;

namespace vorlin {

// Moves a top-level window so that its outer rectangle (title bar and border included, as far
// as the window system has told them) is centred on its screen.
void centreOnScreen(QWidget& window);

}  // namespace vorlin
