#include "app/ScreenCentre.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>

namespace vorlin {
namespace {

void moveToCentre(QWidget& window) {
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    const QRect area = screen->geometry();
    const QSize outer = window.frameGeometry().size();
    window.move(area.x() + (area.width() - outer.width()) / 2,
                area.y() + (area.height() - outer.height()) / 2);
}

// A window manager frames a window only once it is mapped, and says how wide the frame is a
// moment later. Until then a window is centred by its client area alone, its frame sticking out
// below and to the right; this centres it again, once, as soon as the frame is known, unless
// the window has been hidden (and so perhaps moved) since.
class CentreWhenFramed : public QObject {
  public:
    explicit CentreWhenFramed(QWidget& window) : QObject(&window), window_(window) {
        window.installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != &window_) {
            return false;
        }
        switch (event->type()) {
            case QEvent::Show:
            case QEvent::Move:
            case QEvent::Resize:
                if (window_.isVisible() && window_.frameGeometry().size() != window_.size()) {
                    window_.removeEventFilter(this);
                    moveToCentre(window_);
                    deleteLater();
                }
                break;
            case QEvent::Hide:
                window_.removeEventFilter(this);
                deleteLater();
                break;
            default:
                break;
        }
        return false;
    }

  private:
    QWidget& window_;
};

}  // namespace

void centreOnScreen(QWidget& window) {
    // A window that has never been shown has not laid itself out yet; its size would be Qt's
    // default rather than the fixed size of its layout.
    window.ensurePolished();
    if (QLayout* layout = window.layout()) {
        layout->activate();
    }
    // The native window knows its frame as soon as it exists, where the window system says so
    // before the window is first mapped.
    window.winId();
    moveToCentre(window);
    if (!window.isVisible() && window.frameGeometry().size() == window.size()) {
        new CentreWhenFramed(window);
    }
}

}  // namespace vorlin
