#pragma once
// The magnifying glass that appears in most of Vorlin's pictures: a gold rim, a dark handle and
// a faintly tinted lens that can enlarge the picture underneath it.

#include <QImage>
#include <QPainter>
#include <QPointF>

namespace artgen {

struct MagnifierShape {
    QPointF centre;     // centre of the lens
    qreal radius = 10;  // outer radius of the rim
    qreal rim = 2.5;    // rim width
    QPointF handleEnd;  // far end of the handle
    qreal handleWidth = 4;
};

// Draws the glass. When `underneath` is given (the picture the glass lies on, same size as the
// painter's device), the lens shows it enlarged by `zoom` around the lens centre.
void paintMagnifier(QPainter& painter, const MagnifierShape& shape,
                    const QImage* underneath = nullptr, qreal zoom = 1.0);

}  // namespace artgen
