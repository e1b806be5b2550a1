// The demo sponsors' banners: late-nineties web advertisements for made-up companies, each
// exactly the size of its banner box (main window 401 x 89, splash 313 x 65), so that none is cut
// and none leaves the box's grey showing. Every link uses a host under the reserved .test domain.

#include "art.h"
#include "logo_parts.h"
#include "palette.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace artgen {

namespace {

// Which picture paintEmblem draws on the ad's disc.
enum class Emblem { Bird, Computer, Modem, Disc, Plane, Cup, Book };

// baseName and link pass straight through to SponsorAd. size fixes the canvas, and the rest
// controls the drawing.
struct AdDesign {
    QString baseName;
    QString link;
    QSize size;
    QString company;
    QString slogan;
    QString button;
    QColor top, bottom;  // background gradient
    QColor ink;          // company name
    QColor accent;       // slogan and emblem disc
    Emblem emblem;
};

const QSize kMainBox{401, 89};
const QSize kSplashBox{313, 65};

// One splash banner and six main-window banners. Each baseName becomes a file name in
// writeSponsors.
std::vector<AdDesign> designs() {
    return {
        {"sbanner", "http://www.bluefinch.test/", kSplashBox, "Bluefinch Web Hosting",
         "Your home page online tonight!", "Sign up", QColor(230, 242, 255), QColor(150, 190, 240),
         QColor(0, 40, 140), QColor(0, 90, 200), Emblem::Bird},
        {"banner0", "http://www.crumpet-computers.test/", kMainBox, "Crumpet Computers",
         "Fast home PCs, built to order", "Order now", QColor(255, 250, 225), QColor(240, 200, 120),
         QColor(120, 50, 0), QColor(190, 90, 0), Emblem::Computer},
        {"banner1", "http://www.puddleduck.test/", kMainBox, "Puddleduck Modems",
         "56K for everyone - free shipping", "Click here", QColor(225, 255, 230),
         QColor(110, 200, 130), QColor(0, 80, 20), QColor(0, 130, 60), Emblem::Modem},
        {"banner2", "http://www.wobblestone.test/", kMainBox, "Wobblestone Software",
         "Games and utilities on CD-ROM", "Browse", QColor(245, 230, 255), QColor(170, 120, 220),
         QColor(70, 0, 120), QColor(120, 40, 170), Emblem::Disc},
        {"banner3", "http://www.marigold-travel.test/", kMainBox, "Marigold Travel",
         "Cheap flights, booked online", "Fly today", QColor(255, 245, 215), QColor(255, 170, 60),
         QColor(150, 40, 0), QColor(210, 100, 0), Emblem::Plane},
        {"banner4", "http://www.copperkettle.test/", kMainBox, "Copperkettle Coffee",
         "Fresh beans by mail, every month", "Join", QColor(250, 235, 220), QColor(190, 130, 90),
         QColor(90, 40, 10), QColor(150, 70, 30), Emblem::Cup},
        {"banner5", "http://www.lanternhill-books.test/", kMainBox, "Lanternhill Books",
         "A million titles, delivered to your door", "Shop now", QColor(235, 245, 240),
         QColor(120, 170, 150), QColor(0, 70, 60), QColor(20, 110, 90), Emblem::Book},
    };
}

// Translating to the centre and scaling by r/10 lets every emblem be drawn in units from -10 to
// 10. Example: r 33.725 gives a scale of about 3.37, so the 0.6-unit outline is about 2 pixels
// wide. save and restore undo the transform, pen and brush.
void paintEmblem(QPainter& p, Emblem emblem, QPointF c, qreal r) {
    const qreal u = r / 10.0;  // emblems are designed on a disc of radius 10
    p.save();
    p.translate(c);
    p.scale(u, u);
    p.setPen(QPen(QColor(30, 30, 30), 0.6));
    switch (emblem) {
        case Emblem::Bird: {
            QPainterPath body;
            // The body path runs from the tail, over the back, out to a beak point at (8,-2), and
            // under the belly back to the tail.
            body.moveTo(-6, 2);
            body.cubicTo(-4, -5, 3, -5, 5, -1);
            body.lineTo(8, -2);
            body.lineTo(5.5, 1);
            body.cubicTo(4, 5, -2, 6, -6, 2);
            p.setBrush(QColor(40, 110, 230));
            p.drawPath(body);
            p.setBrush(QColor(20, 60, 160));
            QPainterPath wing;
            wing.moveTo(-3, 0);
            wing.cubicTo(-1, -3, 2, -2, 2, 1);
            wing.closeSubpath();
            p.drawPath(wing);
            p.setBrush(Qt::white);
            p.drawEllipse(QPointF(3, -1.5), 0.9, 0.9);
            break;
        }
        case Emblem::Computer:
            p.setBrush(QColor(225, 220, 200));
            p.drawRect(QRectF(-6, -6, 12, 9));
            p.setBrush(QColor(20, 40, 200));
            p.drawRect(QRectF(-4.5, -4.5, 9, 6));
            p.setBrush(QColor(200, 195, 175));
            p.drawRect(QRectF(-7, 4, 14, 3));
            break;
        case Emblem::Modem:
            p.setBrush(QColor(60, 60, 60));
            p.drawRoundedRect(QRectF(-7, -2, 14, 5), 1, 1);
            p.setPen(Qt::NoPen);
            // Four lights 2.2 units apart alternate green and red.
            for (int i = 0; i < 4; ++i) {
                p.setBrush(i % 2 == 0 ? QColor(0, 255, 0) : QColor(255, 60, 0));
                p.drawEllipse(QPointF(-4.5 + i * 2.2, 0.5), 0.7, 0.7);
            }
            p.setPen(QPen(Qt::white, 0.8));
            p.setBrush(Qt::NoBrush);
            // Three arcs of radius 1.5, 3 and 4.5 around (0,-2.5), each covering 45 to 135
            // degrees, rise above the modem as signal waves.
            for (int i = 1; i <= 3; ++i) {
                p.drawArc(QRectF(-1.5 * i, -2.5 - 1.5 * i, 3 * i, 3 * i), 45 * 16, 90 * 16);
            }
            break;
        case Emblem::Disc: {
            // The gradient centre sits up and to the left of the disc's centre, which makes the
            // shine off-centre.
            QRadialGradient shine(QPointF(-2, -2), 9);
            shine.setColorAt(0, Qt::white);
            shine.setColorAt(0.5, QColor(200, 220, 255));
            shine.setColorAt(1, QColor(230, 190, 255));
            p.setBrush(shine);
            p.drawEllipse(QPointF(0, 0), 7, 7);
            p.setBrush(QColor(240, 240, 240));
            p.drawEllipse(QPointF(0, 0), 2, 2);
            break;
        }
        case Emblem::Plane: {
            p.setBrush(Qt::white);
            QPainterPath plane;
            // A white outline of a plane whose nose points to the upper right.
            plane.moveTo(7, -5);
            plane.lineTo(-7, 1);
            plane.lineTo(-3, 2);
            plane.lineTo(-2, 6);
            plane.lineTo(0, 3);
            plane.lineTo(3, 4);
            plane.closeSubpath();
            p.drawPath(plane);
            break;
        }
        case Emblem::Cup:
            p.setBrush(Qt::white);
            p.drawRoundedRect(QRectF(-5, -3, 8, 8), 1.5, 1.5);
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(Qt::white, 1.4));
            // A white ring to the right of the cup forms the handle, and the two short lines above
            // are steam.
            p.drawEllipse(QPointF(4, 1), 2, 2);
            p.setPen(QPen(QColor(255, 255, 255, 200), 0.8));
            p.drawLine(QPointF(-2.5, -5), QPointF(-2, -7));
            p.drawLine(QPointF(0.5, -5), QPointF(1, -7));
            break;
        case Emblem::Book:
            // A red cover with two cream pages side by side.
            p.setBrush(QColor(180, 30, 30));
            p.drawRect(QRectF(-6, -5, 12, 10));
            p.setBrush(QColor(250, 245, 230));
            p.drawRect(QRectF(-5, -4, 4.6, 8));
            p.drawRect(QRectF(0.4, -4, 4.6, 8));
            break;
    }
    p.restore();
}

// Draws a dark shadow 2 pixels down and right first, then the face with a white 1-pixel border on
// top. The label font is fitted to the box less 10 pixels of width and 6 of height, at most 16
// pixels.
void paintButton(QPainter& p, const QRectF& box, const QString& text, const QColor& colour) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 60, 60));
    p.drawRect(box.translated(2, 2));
    p.setBrush(colour);
    p.setPen(QPen(Qt::white, 1));
    p.drawRect(box);
    p.setFont(fittedFont(kSans, text, box.width() - 10, box.height() - 6, 16));
    p.setPen(Qt::white);
    p.drawText(box, Qt::AlignCenter, text);
}

QImage drawAd(const AdDesign& ad) {
    const qreal w = ad.size.width();
    const qreal h = ad.size.height();
    QImage canvas(ad.size, QImage::Format_ARGB32);
    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);

    // The gradient fills every pixel, so the canvas needs no clearing. The border sits on
    // half-pixel coordinates so a 1-pixel pen lands on whole pixels at the edges.
    QLinearGradient background(0, 0, w, h);
    background.setColorAt(0, ad.top);
    background.setColorAt(1, ad.bottom);
    p.fillRect(canvas.rect(), background);
    p.setPen(QPen(ad.ink, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(0.5, 0.5, w - 1, h - 1));

    // Emblem on a disc at the left.
    const qreal discRadius = (qMin(h, 89.0) - 18) / 2;
    const QPointF discCentre(discRadius + 10, h / 2);
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(ad.accent);
    p.drawEllipse(discCentre, discRadius, discRadius);
    paintEmblem(p, ad.emblem, discCentre, discRadius * 0.95);

    // Text starts 10 pixels right of the disc: x 91 in the main box and 67 in the splash.
    const qreal textLeft = discCentre.x() + discRadius + 10;
    const qreal textRight = w - 10;
    // Buttons are at least 64 x 17 pixels. The main box gives 80.2 x 21.36.
    const qreal buttonWidth = qMax<qreal>(64, w * 0.2);
    const qreal buttonHeight = qMax<qreal>(17, h * 0.24);

    // The company name fills 8% to 54% of the height. It is drawn first in half-transparent white,
    // 1 pixel down and right, as a highlight, then in the ink colour.
    const QRectF nameBox(textLeft, h * 0.08, textRight - textLeft, h * 0.46);
    p.setFont(fittedFont(kSerif, ad.company, nameBox.width(), nameBox.height(), 40));
    p.setPen(QColor(255, 255, 255, 180));
    p.drawText(nameBox.translated(1, 1), Qt::AlignLeft | Qt::AlignVCenter, ad.company);
    p.setPen(ad.ink);
    p.drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter, ad.company);

    const qreal buttonLeft = w - buttonWidth - 10;
    // The slogan stops 8 pixels before the button. Example: main box buttonLeft 401-80.2-10 =
    // 310.8, so the slogan is 302.8-91 = 211.8 wide.
    const qreal sloganRight = buttonLeft < textRight ? buttonLeft - 8 : textRight;
    const QRectF sloganBox(textLeft, h * 0.58, sloganRight - textLeft, h * 0.3);
    // The fitted size is kept, but the weight is switched from bold to regular italic.
    QFont sloganFont = fittedFont(kSans, ad.slogan, sloganBox.width(), sloganBox.height(), 15);
    sloganFont.setBold(false);
    sloganFont.setItalic(true);
    p.setFont(sloganFont);
    p.setPen(ad.accent.darker(130));
    p.drawText(sloganBox, Qt::AlignLeft | Qt::AlignVCenter, ad.slogan);

    // The button sits at the right edge of the picture.
    const QRectF buttonBox(buttonLeft, h - buttonHeight - h * 0.14, buttonWidth, buttonHeight);
    // The button's top is h - buttonHeight - 0.14h: 89-21.36-12.46 = 55.18 in the main box.
    paintButton(p, buttonBox, ad.button, ad.accent);
    // The painter is ended before conversion so the canvas holds the finished drawing.
    // toPalette256 then reduces it to at most 256 colours for the BMP.
    p.end();
    return toPalette256(canvas);
}

}  // namespace

// One SponsorAd per design, in the order of designs().
std::vector<SponsorAd> drawSponsorAds() {
    std::vector<SponsorAd> ads;
    for (const AdDesign& design : designs()) {
        ads.push_back({design.baseName, design.link, drawAd(design)});
    }
    return ads;
}

}  // namespace artgen
