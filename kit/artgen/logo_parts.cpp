/*
 * Drawing helpers shared by the logos: a bug that scales to any length, a search for the largest
 * bold font that fits a box, and text turned to read upward, centred by its ink.
 */
#include "logo_parts.h"

#include <QFontMetricsF>
#include <QPainterPath>

namespace artgen {

void paintBug(QPainter& p, QPointF centre, qreal length) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.translate(centre);
    // Every coordinate below is in design units times s; a length of 8 gives s = 0.8, so the shell
    // is 2 × 3.6 × 0.8 ≈ 5.8 pixels tall.
    const qreal s = length / 10.0;  // the bug is designed 10 units long

    // Legs and feelers.
    p.setPen(QPen(QColor(20, 0, 0), qMax<qreal>(0.8, 0.6 * s), Qt::SolidLine, Qt::RoundCap));
    for (int side : {-1, 1}) {
        for (int i = 0; i < 3; ++i) {
            // Rows i = 0, 1, 2 sit at y = -0.8s, 0.8s and 2.4s; the tips tilt by (i - 1) × 1.2s,
            // so the front legs reach forward, the middle ones straight out and the back ones
            // backward.
            const qreal y = (-0.8 + i * 1.6) * s;
            p.drawLine(QPointF(side * 2.0 * s, y), QPointF(side * 4.2 * s, y + (i - 1) * 1.2 * s));
        }
        p.drawLine(QPointF(side * 0.6 * s, -4.2 * s), QPointF(side * 1.8 * s, -5.6 * s));
    }
    // Head and shell.
    p.setPen(QPen(QColor(60, 0, 0), qMax<qreal>(0.6, 0.3 * s)));
    p.setBrush(QColor(30, 20, 20));
    p.drawEllipse(QPointF(0, -3.6 * s), 1.4 * s, 1.1 * s);
    p.setBrush(QColor(210, 20, 20));
    p.drawEllipse(QPointF(0, 0.4 * s), 2.6 * s, 3.6 * s);
    p.drawLine(QPointF(0, -3.0 * s), QPointF(0, 3.9 * s));
    // Spots.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 0, 0));
    for (QPointF spot :
         {QPointF(-1.2, -0.8), QPointF(1.2, -0.8), QPointF(-1.3, 1.6), QPointF(1.3, 1.6)}) {
        p.drawEllipse(spot * s, 0.55 * s, 0.55 * s);
    }
    p.restore();
}

QFont fittedFont(const QString& family, const QString& text, qreal width, qreal height,
                 int maxPixelSize) {
    QFont font(family);
    font.setBold(true);
    // Tries sizes from the largest down and stops at the first that fits; if none fits, the font
    // is left at 5 pixels.
    for (int size = maxPixelSize; size > 4; --size) {
        font.setPixelSize(size);
        const QRectF bounds = QFontMetricsF(font).tightBoundingRect(text);
        if (bounds.width() <= width && bounds.height() <= height) {
            break;
        }
    }
    return font;
}

void paintUpwardText(QPainter& p, const QRectF& box, const QString& text, const QFont& font,
                     const QColor& colour, const QColor& shadow) {
    p.save();
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.translate(box.center());
    // After the turn, the text's x axis points up the box, so it reads bottom to top.
    p.rotate(-90);
    // Measured by ink, not advance, matching the fit test in fittedFont.
    const QRectF bounds = QFontMetricsF(font).tightBoundingRect(text);
    // Centre the ink, not the advance box, so short words sit in the middle of the strip.
    const QPointF origin(-bounds.center().x(), -bounds.center().y());
    p.setFont(font);
    // An invalid shadow colour draws no shadow.
    if (shadow.isValid()) {
        p.setPen(shadow);
        p.drawText(origin + QPointF(-1, 1), text);  // down and right once turned
    }
    p.setPen(colour);
    p.drawText(origin, text);
    p.restore();
}

}  // namespace artgen
