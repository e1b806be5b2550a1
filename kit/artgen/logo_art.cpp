// Vorlin's logos: the splash window's logo, the main window's upright strip, and the About
// window's strip and badge. They share one motif: a gold magnifying glass over a red bug, the
// spy program being found.

#include "art.h"
#include "logo_parts.h"
#include "magnifier.h"
#include "palette.h"

#include <QLinearGradient>
#include <QPainter>

namespace artgen {

namespace {

const QColor kNavy{0, 0, 128};
const QColor kDarkRed{160, 0, 0};
const QColor kStripTop{0, 0, 96};
const QColor kStripBottom{0, 64, 176};
const QColor kStripShadow{0, 0, 40};
const QColor kTaglineGold{255, 224, 120};

// A magnifying glass that shows a bug, enlarged, inside its lens. `canvas` is the image that
// `p` paints on. A pale disc behind the bug keeps the lens reading as glass on any background.
void paintGlassOverBug(QPainter& p, const QImage& canvas, const MagnifierShape& shape,
                       qreal bugLength, qreal zoom) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(236, 246, 255));
    p.drawEllipse(shape.centre, shape.radius - 1, shape.radius - 1);
    p.restore();
    QImage underneath = canvas.copy();
    {
        QPainter under(&underneath);
        paintBug(under, shape.centre, bugLength);
    }
    paintMagnifier(p, shape, &underneath, zoom);
}

void fillStrip(QImage& canvas) {
    QPainter p(&canvas);
    QLinearGradient g(0, 0, 0, canvas.height());
    g.setColorAt(0, kStripTop);
    g.setColorAt(1, kStripBottom);
    p.fillRect(canvas.rect(), g);
    // A light edge on the left and a dark one on the right give the strip a raised look.
    p.setPen(QColor(96, 128, 255));
    p.drawLine(0, 0, 0, canvas.height() - 1);
    p.setPen(kStripShadow);
    p.drawLine(canvas.width() - 1, 0, canvas.width() - 1, canvas.height() - 1);
}

}  // namespace

QImage drawSplashLogo() {
    QImage canvas(311, 106, QImage::Format_ARGB32);
    canvas.fill(Qt::white);

    MagnifierShape glass;
    glass.centre = {48, 44};
    glass.radius = 34;
    glass.rim = 6;
    glass.handleEnd = {96, 98};
    glass.handleWidth = 11;

    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);

    const QString name = QStringLiteral("Vorlin");
    const QRectF nameBox(108, 8, 196, 62);
    const QFont nameFont = fittedFont(kSerif, name, nameBox.width(), nameBox.height(), 72);
    p.setFont(nameFont);
    p.setPen(QColor(176, 176, 200));
    p.drawText(nameBox.translated(3, 3), Qt::AlignHCenter | Qt::AlignBottom, name);
    p.setPen(kNavy);
    p.drawText(nameBox, Qt::AlignHCenter | Qt::AlignBottom, name);

    p.fillRect(QRectF(112, 74, 188, 2), kDarkRed);

    const QString tagline = QStringLiteral("Spyware & Snoopware Detective");
    const QRectF taglineBox(108, 80, 196, 18);
    QFont taglineFont = fittedFont(kSans, tagline, taglineBox.width(), taglineBox.height(), 14);
    p.setFont(taglineFont);
    p.setPen(kDarkRed);
    p.drawText(taglineBox, Qt::AlignHCenter | Qt::AlignVCenter, tagline);

    paintGlassOverBug(p, canvas, glass, 26, 1.7);
    p.end();
    return toPalette256(canvas);
}

QImage drawMainLogoStrip() {
    QImage canvas(30, 203, QImage::Format_ARGB32);
    fillStrip(canvas);
    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing, true);

    const QString name = QStringLiteral("Vorlin");
    const QRectF nameBox(2, 4, 26, 160);
    // Turned upright, the strip's width is the text's height and its height the text's width.
    const QFont font = fittedFont(kSerif, name, nameBox.height() - 8, nameBox.width() - 4, 30);
    paintUpwardText(p, nameBox, name, font, Qt::white, kStripShadow);

    MagnifierShape glass;
    glass.centre = {13.5, 178};
    glass.radius = 9;
    glass.rim = 2.4;
    glass.handleEnd = {25, 196};
    glass.handleWidth = 3.6;
    paintGlassOverBug(p, canvas, glass, 8, 1.5);
    p.end();
    return toPalette256(canvas);
}

QImage drawAboutStrip() {
    QImage canvas(50, 192, QImage::Format_ARGB32);
    fillStrip(canvas);
    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing, true);

    MagnifierShape glass;
    glass.centre = {22, 22};
    glass.radius = 14;
    glass.rim = 3;
    glass.handleEnd = {40, 42};
    glass.handleWidth = 5;
    paintGlassOverBug(p, canvas, glass, 12, 1.5);

    const QString name = QStringLiteral("Vorlin");
    const QRectF nameBox(4, 50, 30, 138);
    const QFont nameFont = fittedFont(kSerif, name, nameBox.height() - 6, nameBox.width(), 34);
    paintUpwardText(p, nameBox, name, nameFont, Qt::white, kStripShadow);

    const QString tagline = QStringLiteral("spy detective");
    const QRectF taglineBox(34, 50, 13, 138);
    QFont taglineFont(kSans);
    taglineFont.setPixelSize(10);
    taglineFont.setBold(true);
    paintUpwardText(p, taglineBox, tagline, taglineFont, kTaglineGold);
    p.end();
    return toPalette256(canvas);
}

QImage drawAboutBadge() {
    QImage canvas = blankCanvas(50, 50);
    QPainter p(&canvas);
    MagnifierShape glass;
    glass.centre = {20, 20};
    glass.radius = 16;
    glass.rim = 3.5;
    glass.handleEnd = {44, 45};
    glass.handleWidth = 6;
    paintGlassOverBug(p, canvas, glass, 13, 1.5);
    p.end();
    return toPalette256(canvas);
}

}  // namespace artgen
