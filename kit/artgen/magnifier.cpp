/*
 * Draws the magnifying glass in three passes under antialiasing: the handle first, then the lens,
 * then the gold rim over both. Drawing the rim last lets it cover the inner end of the ferrule and
 * the edge of the lens clip. The helpers share only the painter and the MagnifierShape. paintLens
 * saves and restores its own clip, and paintMagnifier saves and restores the whole painter, so the
 * caller gets its pen, brush and hints back unchanged.
 */
#include "magnifier.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>

namespace artgen {

namespace {

const QColor kGoldLight{255, 224, 96};
const QColor kGold{222, 170, 32};
const QColor kGoldDark{140, 96, 8};
const QColor kHandle{52, 30, 18};
const QColor kHandleShine{120, 82, 56};
const QColor kLensTint{200, 235, 255, 70};

// pointAt takes a fraction of the centre-to-handleEnd line, so distances are divided by its
// length. Example: centre (0,0), handleEnd (30,0), radius 10, handleWidth 4 gives handleStart
// (10,0) on the outer rim and ferruleEnd at (10+3.6)/30 of the way, which is (13.6,0).
void paintHandle(QPainter& painter, const MagnifierShape& shape) {
    const QLineF axis(shape.centre, shape.handleEnd);
    const QPointF handleStart = axis.pointAt(shape.radius / axis.length());
    const QPointF ferruleEnd =
        axis.pointAt((shape.radius + shape.handleWidth * 0.9) / axis.length());

    painter.setPen(QPen(kHandle, shape.handleWidth, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(ferruleEnd, shape.handleEnd);
    // A thin highlight along the handle keeps it readable on dark backgrounds.
    if (shape.handleWidth >= 3.5) {
        QLineF shine(ferruleEnd, shape.handleEnd);
        // fromPolar at the handle's angle plus 90 degrees gives a sideways vector 0.22 handle
        // widths long, so the highlight runs beside the centre line rather than on it.
        const QPointF offset = QLineF::fromPolar(shape.handleWidth * 0.22, shine.angle() + 90).p2();
        shine.translate(offset);
        painter.setPen(QPen(kHandleShine, shape.handleWidth * 0.25, Qt::SolidLine, Qt::RoundCap));
        // Stopping at 10% and 85% of the length keeps the highlight inside the handle's rounded
        // ends.
        painter.drawLine(shine.pointAt(0.1), shine.pointAt(0.85));
    }
    // The ferrule is drawn after the handle, slightly wider and with flat caps, so it covers the
    // handle's round cap and ends square at the rim and at ferruleEnd.
    painter.setPen(QPen(kGoldDark, shape.handleWidth * 1.1, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(handleStart, ferruleEnd);
}

// The glass is the disc inside the rim. With an image and a zoom above 1, a square of side
// 2*inner/zoom around the centre is stretched over the full glass. Example: inner 8, zoom 2 draws
// an 8 x 8 source into 16 x 16. Otherwise only the tint and glint are drawn.
void paintLens(QPainter& painter, const MagnifierShape& shape, const QImage* underneath,
               qreal zoom) {
    const qreal inner = shape.radius - shape.rim;
    QPainterPath lens;
    lens.addEllipse(shape.centre, inner, inner);
    painter.save();
    painter.setClipPath(lens);
    if (underneath != nullptr && zoom > 1.0) {
        const qreal side = 2 * inner / zoom;
        const QRectF source(shape.centre.x() - side / 2, shape.centre.y() - side / 2, side, side);
        const QRectF target(shape.centre.x() - inner, shape.centre.y() - inner, 2 * inner,
                            2 * inner);
        painter.drawImage(target, *underneath, source);
    }
    painter.fillPath(lens, kLensTint);
    // Glint in the upper left of the glass.
    painter.setPen(QPen(QColor(255, 255, 255, 210), qMax<qreal>(1.0, inner * 0.18), Qt::SolidLine,
                        Qt::RoundCap));
    const qreal glint = inner * 0.62;
    // Qt arc angles are in sixteenths of a degree and run anticlockwise from three o'clock, so 100
    // to 160 degrees puts the arc in the upper left.
    painter.drawArc(
        QRectF(shape.centre.x() - glint, shape.centre.y() - glint, 2 * glint, 2 * glint), 100 * 16,
        60 * 16);
    // Restoring here drops the lens clip before the rim is drawn.
    painter.restore();
}

void paintRim(QPainter& painter, const MagnifierShape& shape) {
    // A pen is centred on its path, so a circle at radius minus half the rim, stroked rim-wide,
    // fills exactly the band from radius-rim to radius.
    const qreal middle = shape.radius - shape.rim / 2;
    QLinearGradient gold(shape.centre - QPointF(shape.radius, shape.radius),
                         shape.centre + QPointF(shape.radius, shape.radius));
    gold.setColorAt(0.0, kGoldLight);
    gold.setColorAt(0.5, kGold);
    gold.setColorAt(1.0, kGoldDark);
    // With no brush, drawEllipse only strokes and leaves the lens visible.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QBrush(gold), shape.rim));
    painter.drawEllipse(shape.centre, middle, middle);
    // A dark hairline around the rim separates it from busy backgrounds.
    painter.setPen(QPen(QColor(90, 60, 0, 200), 0.8));
    painter.drawEllipse(shape.centre, shape.radius, shape.radius);
}

}  // namespace

void paintMagnifier(QPainter& painter, const MagnifierShape& shape, const QImage* underneath,
                    qreal zoom) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    paintHandle(painter, shape);
    paintLens(painter, shape, underneath, zoom);
    paintRim(painter, shape);
    painter.restore();
}

}  // namespace artgen
