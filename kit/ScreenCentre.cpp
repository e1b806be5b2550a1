#include "kit/ScreenCentre.h"

#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>

namespace vorlin {

void centreOnScreen(QWidget& window) {
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    // A window that has never been shown has not laid itself out yet; its size would be Qt's
    // default rather than the fixed size of its layout.
    window.ensurePolished();
    if (QLayout* layout = window.layout()) {
        layout->activate();
    }
    // The native window knows its frame as soon as it exists, where the window system says so
    // before the window is first mapped.
    window.winId();
    const QRect area = screen->geometry();
    const QSize outer = window.frameGeometry().size();
    window.move(area.x() + (area.width() - outer.width()) / 2,
                area.y() + (area.height() - outer.height()) / 2);
}

}  // namespace vorlin
