// The four frames of the search animation: a desktop computer with a magnifying glass that
// circles it. The computer is drawn once and shared; each frame adds the glass in one corner,
// enlarging the part of the computer under the lens.

#include "art.h"
#include "magnifier.h"
#include "palette.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace artgen {

namespace {

constexpr int kWidth = 52;
constexpr int kHeight = 59;
constexpr qreal kGlassRadius = 9.5;
constexpr qreal kZoom = 1.6;

const QColor kCase{222, 214, 188};
const QColor kCaseLight{244, 240, 222};
const QColor kCaseShadow{168, 158, 128};
const QColor kOutline{72, 68, 60};
const QColor kScreenTop{40, 60, 230};
const QColor kScreenBottom{0, 0, 150};
const QColor kScreenText{170, 230, 255};
const QColor kKey{120, 116, 104};

QLinearGradient verticalGradient(const QRectF& r, const QColor& top, const QColor& bottom) {
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    return g;
}

void paintMonitor(QPainter& p) {
    const QRectF casing(8.5, 2.5, 35, 29);
    p.setPen(QPen(kOutline, 1));
    p.setBrush(verticalGradient(casing, kCaseLight, kCase));
    p.drawRoundedRect(casing, 2.5, 2.5);

    const QRectF bezel(11.5, 5.5, 29, 21);
    p.setPen(QPen(kCaseShadow, 1));
    p.setBrush(QColor(60, 60, 70));
    p.drawRoundedRect(bezel, 1.5, 1.5);

    const QRectF screen(13, 7, 26, 18);
    p.setPen(Qt::NoPen);
    p.setBrush(verticalGradient(screen, kScreenTop, kScreenBottom));
    p.drawRect(screen);
    // A few lines of text on the blue screen.
    p.setPen(QPen(kScreenText, 1));
    p.drawLine(QPointF(15, 9.5), QPointF(30, 9.5));
    p.drawLine(QPointF(15, 12.5), QPointF(35, 12.5));
    p.drawLine(QPointF(15, 15.5), QPointF(27, 15.5));
    p.drawLine(QPointF(15, 18.5), QPointF(33, 18.5));
    p.setPen(QPen(Qt::white, 1));
    p.drawLine(QPointF(15, 21.5), QPointF(17, 21.5));

    // Power light and control knobs under the screen.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 200, 0));
    p.drawEllipse(QPointF(39.5, 29), 1, 1);
    p.setBrush(kCaseShadow);
    p.drawRect(QRectF(13, 28.5, 8, 1.2));

    // The neck that carries the monitor on the system unit.
    p.setPen(QPen(kOutline, 1));
    p.setBrush(kCaseShadow);
    p.drawRect(QRectF(20.5, 31.5, 11, 2));
}

void paintSystemUnit(QPainter& p) {
    const QRectF box(3.5, 33.5, 45, 11);
    p.setPen(QPen(kOutline, 1));
    p.setBrush(verticalGradient(box, kCaseLight, kCaseShadow));
    p.drawRect(box);
    // Two drive bays with their slots.
    p.setPen(QPen(kCaseShadow, 1));
    p.setBrush(kCase);
    p.drawRect(QRectF(27.5, 35.5, 17, 3));
    p.drawRect(QRectF(27.5, 39.5, 17, 3));
    p.setPen(QPen(kOutline, 1));
    p.drawLine(QPointF(30, 37), QPointF(42, 37));
    p.drawLine(QPointF(30, 41), QPointF(36, 41));
    // Power button and disk light.
    p.setPen(Qt::NoPen);
    p.setBrush(kKey);
    p.drawRect(QRectF(6, 38, 4, 3));
    p.setBrush(QColor(255, 160, 0));
    p.drawRect(QRectF(12, 39, 2, 1));
}

void paintKeyboard(QPainter& p) {
    QPainterPath board;
    board.moveTo(8.5, 47.5);
    board.lineTo(43.5, 47.5);
    board.lineTo(49.5, 56.5);
    board.lineTo(2.5, 56.5);
    board.closeSubpath();
    p.setPen(QPen(kOutline, 1));
    p.setBrush(verticalGradient(board.boundingRect(), kCaseLight, kCase));
    p.drawPath(board);
    // Rows of keys, wider towards the front to suggest perspective.
    p.setPen(Qt::NoPen);
    p.setBrush(kKey);
    for (int row = 0; row < 3; ++row) {
        const qreal y = 49.5 + row * 2.3;
        const qreal left = 9.5 - row * 1.6;
        const qreal right = 42.5 + row * 1.6;
        for (qreal x = left; x + 2 <= right; x += 3) {
            p.drawRect(QRectF(x, y, 2, 1.3));
        }
    }
    p.drawRect(QRectF(16, 56.6 - 1.8, 20, 1.2));  // space bar
}

QImage drawComputer() {
    QImage canvas = blankCanvas(kWidth, kHeight);
    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing, true);
    paintMonitor(p);
    paintSystemUnit(p);
    paintKeyboard(p);
    return canvas;
}

MagnifierShape glassAt(GlassCorner corner) {
    QPointF centre;
    switch (corner) {
        case GlassCorner::LowerRight:
            centre = {37, 40};
            break;
        case GlassCorner::LowerLeft:
            centre = {14, 40};
            break;
        case GlassCorner::UpperLeft:
            centre = {14, 13};
            break;
        case GlassCorner::UpperRight:
            centre = {37, 13};
            break;
    }
    // The handle always points to the lower right, as if one hand moved the glass around.
    MagnifierShape shape;
    shape.centre = centre;
    shape.radius = kGlassRadius;
    shape.rim = 2.6;
    shape.handleWidth = 3.6;
    shape.handleEnd = centre + QPointF(12.5, 13);
    return shape;
}

}  // namespace

QImage drawAnimationFrame(GlassCorner corner) {
    const QImage computer = drawComputer();
    QImage frame = computer.copy();
    QPainter p(&frame);
    paintMagnifier(p, glassAt(corner), &computer, kZoom);
    p.end();
    return toPalette256(frame);
}

}  // namespace artgen
