// The window icon: a small monitor with a blue screen and a gold magnifying glass over the lower
// right of its screen, drawn without antialiasing in the sixteen VGA colours so it looks at home
// among 16-colour icons.

#include "art.h"
#include "palette.h"

#include <QPainter>
#include <QPainterPath>

namespace artgen {

namespace {

void paintMonitor(QPainter& p) {
    // Casing with a bevel: white on the top and left, grey on the bottom and right.
    p.fillRect(1, 1, 22, 18, vga::kSilver);
    p.setPen(vga::kBlack);
    p.drawRect(1, 1, 21, 17);
    p.setPen(vga::kWhite);
    p.drawLine(2, 2, 21, 2);
    p.drawLine(2, 2, 2, 17);
    p.setPen(vga::kGrey);
    p.drawLine(3, 17, 21, 17);
    p.drawLine(21, 3, 21, 17);

    // Screen with a few lines of text.
    p.fillRect(4, 4, 16, 11, vga::kBlue);
    p.setPen(vga::kNavy);
    p.drawRect(4, 4, 15, 10);
    p.setPen(vga::kAqua);
    p.drawLine(6, 6, 13, 6);
    p.drawLine(6, 8, 16, 8);
    p.drawLine(6, 10, 11, 10);
    p.setPen(vga::kWhite);
    p.drawLine(6, 12, 7, 12);

    p.fillRect(19, 16, 2, 1, vga::kLime);  // power light

    // Stand and foot.
    p.fillRect(9, 19, 6, 2, vga::kGrey);
    p.fillRect(5, 21, 14, 3, vga::kSilver);
    p.setPen(vga::kBlack);
    p.drawRect(5, 21, 13, 2);
}

void paintGlass(QPainter& p) {
    // Handle first, so the rim overlaps its end.
    p.setPen(QPen(vga::kBlack, 3, Qt::SolidLine, Qt::SquareCap));
    p.drawLine(24, 23, 28, 27);
    p.setPen(vga::kGrey);
    p.drawLine(24, 22, 28, 26);
    p.fillRect(22, 21, 2, 2, vga::kOlive);  // ferrule

    // Lens: the lower right of the screen seen larger, with one big line of text, then a glint.
    QPainterPath lens;
    lens.addEllipse(QRectF(11.5, 8.5, 12, 12));
    p.save();
    p.setClipPath(lens);
    p.fillRect(10, 7, 16, 16, vga::kBlue);
    p.fillRect(10, 18, 16, 5, vga::kSilver);
    p.fillRect(13, 12, 8, 2, vga::kAqua);
    p.restore();
    p.setPen(vga::kWhite);
    p.drawPoint(14, 11);
    p.drawPoint(15, 10);

    // Gold rim, lit on the upper left.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(vga::kOlive, 2));
    p.drawEllipse(QRectF(11, 8, 13, 13));
    p.setPen(QPen(vga::kYellow, 1));
    p.drawArc(QRectF(11, 8, 12, 12), 70 * 16, 130 * 16);
}

}  // namespace

QImage drawWindowIcon() {
    QImage canvas = blankCanvas(32, 32);
    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing, false);
    paintMonitor(p);
    paintGlass(p);
    p.end();
    return toVga16(canvas);
}

}  // namespace artgen
