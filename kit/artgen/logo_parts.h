#pragma once
// Pieces shared by the logos: the little red bug that stands for a spy program, and text sized
// to fit a box.

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QRectF>
#include <QString>

namespace artgen {

// A red beetle seen from above, `length` pixels long, centred on `centre`.
void paintBug(QPainter& painter, QPointF centre, qreal length);

// The largest bold font of `family` (at most `maxPixelSize`) whose rendering of `text` fits
// `width` x `height` pixels.
QFont fittedFont(const QString& family, const QString& text, qreal width, qreal height,
                 int maxPixelSize);

// Writes `text` turned a quarter to the left (read from bottom to top), centred in `box`,
// with a one-pixel shadow when `shadow` is valid.
void paintUpwardText(QPainter& painter, const QRectF& box, const QString& text, const QFont& font,
                     const QColor& colour, const QColor& shadow = QColor());

inline const QString kSerif = QStringLiteral("DejaVu Serif");
inline const QString kSans = QStringLiteral("DejaVu Sans");

}  // namespace artgen
