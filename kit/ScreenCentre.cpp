#include "kit/ScreenCentre.h"

#include <chrono>

#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace vorlin {
namespace {

void moveToCentre(QWidget& window, QPoint offset) {
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    const QRect area = screen->geometry();
    // The native window's margins are fresh; the widget's frame geometry may lag behind them.
    QWindow* native = window.windowHandle();
    const QMargins frame = native ? native->frameMargins() : QMargins();
    const QSize outer = window.size().grownBy(frame);
    const QPoint corner = QPoint(area.x() + (area.width() - outer.width()) / 2,
                                 area.y() + (area.height() - outer.height()) / 2) +
                          offset;
    if (window.isVisible() && native != nullptr && !frame.isNull()) {
        // Placed by its client area: how Qt turns a framed position into a client one depends
        // on whether it has heard of the frame yet.
        native->setPosition(corner + QPoint(frame.left(), frame.top()));
    } else {
        window.move(corner);
    }
}

// A window manager frames a window only once it is mapped, and says how wide the frame is a
// moment later, without the window being told. Until then a window is centred by its client area
// alone, its frame sticking out below and to the right; this looks for the frame a few times
// after the first show and centres the window again, once, as soon as the frame is known.
class CentreWhenFramed : public QObject {
  public:
    CentreWhenFramed(QWidget& window, QPoint offset)
        : QObject(&window), window_(window), offset_(offset) {
        window.installEventFilter(this);
        timer_.setInterval(kPollInterval);
        connect(&timer_, &QTimer::timeout, this, &CentreWhenFramed::look);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &window_ && event->type() == QEvent::Show && !timer_.isActive()) {
            timer_.start();
        }
        return false;
    }

  private:
    static constexpr std::chrono::milliseconds kPollInterval{50};
    static constexpr int kPolls = 60;  // three seconds: a window manager answers far sooner

    void look() {
        if (!window_.isVisible() || ++polls_ > kPolls) {
            finish();
        } else if (window_.windowHandle() && !window_.windowHandle()->frameMargins().isNull()) {
            moveToCentre(window_, offset_);
            finish();
        }
    }
    void finish() {
        timer_.stop();
        window_.removeEventFilter(this);
        deleteLater();
    }

    QWidget& window_;
    const QPoint offset_;
    QTimer timer_;
    int polls_ = 0;
};

}  // namespace

void centreOnScreen(QWidget& window, QPoint offset) {
    // A window that has never been shown has not laid itself out yet; its size would be Qt's
    // default rather than the fixed size of its layout.
    window.ensurePolished();
    if (QLayout* layout = window.layout()) {
        layout->activate();
    }
    // The native window knows its frame as soon as it exists, where the window system says so
    // before the window is first mapped.
    window.winId();
    moveToCentre(window, offset);
    if (!window.isVisible() && window.windowHandle()->frameMargins().isNull()) {
        new CentreWhenFramed(window, offset);
    }
}

}  // namespace vorlin
