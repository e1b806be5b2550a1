#pragma once
// A double-click as a window system delivers it to a widget: press, release, double-click (in
// place of the second press), release. QTest::mouseDClick sends the double-click event alone.
#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>

namespace vorlin::testing {

inline void doubleClick(QWidget* widget) {
    QTest::mousePress(widget, Qt::LeftButton);
    QTest::mouseRelease(widget, Qt::LeftButton);
    const QPointF centre = QRectF(widget->rect()).center();
    QMouseEvent second(QEvent::MouseButtonDblClick, centre, widget->mapToGlobal(centre),
                       Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &second);
    QTest::mouseRelease(widget, Qt::LeftButton);
}

}  // namespace vorlin::testing
