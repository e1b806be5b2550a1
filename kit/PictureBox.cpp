#include "kit/PictureBox.h"

#include <QMouseEvent>

#include <utility>

namespace vorlin {

PictureBox::PictureBox(QWidget* parent) : QLabel(parent) {
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setScaledContents(false);
}

void PictureBox::mouseDoubleClickEvent(QMouseEvent* event) {
    // A double-click is one click and a double-click, as on Windows: the release that ends it
    // is not a second click.
    releaseEndsDoubleClick_ = event->button() == Qt::LeftButton;
    QLabel::mouseDoubleClickEvent(event);
}

void PictureBox::mouseReleaseEvent(QMouseEvent* event) {
    const bool endsDoubleClick = std::exchange(releaseEndsDoubleClick_, false);
    if (event->button() == Qt::LeftButton && !endsDoubleClick &&
        rect().contains(event->position().toPoint())) {
        emit clicked();
    }
    QLabel::mouseReleaseEvent(event);
}

}  // namespace vorlin
