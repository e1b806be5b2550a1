#include "kit/ClassicLook.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLabel>
#include <QPalette>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "kit/ClassicStyle.h"

namespace vorlin {
namespace {

constexpr const char* kSansSerif = "MS Sans Serif";
constexpr const char* kSerif = "MS Serif";
// Wine has no MS Serif; this serif stands in for it where the real face is not installed.
constexpr const char* kSerifStandIn = "DejaVu Serif";
constexpr const char* kSerifStandInFile = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
// Wine's MS Sans Serif has no bold face and Qt cannot embolden its bitmap strikes, so bold text
// (frame captions, the splash label) is set in a scalable sans serif.
constexpr const char* kBoldSansSerif = "DejaVu Sans";
constexpr const char* kBoldSansSerifFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// Debian's fonts-wine ships MS Sans Serif twice: as sserife.fon, whose glyphs Qt's FreeType
// engine draws as bars, and as this TrueType file with the same bitmaps, which it draws right.
constexpr const char* kSansSerifFile = "/usr/share/wine/fonts/ms_sans_serif.ttf";

// The bitmap face has strikes for 96-dpi screens only. At a fractional screen scale no whole
// pixel enlargement fits, so its texts are set in Wine's Tahoma, an outline face of the same
// design, made small enough to stay inside every box laid out for the bitmap face.
constexpr const char* kOutlineSansSerif = "Tahoma";
constexpr const char* kOutlineSansSerifFile = "/usr/share/wine/fonts/tahoma.ttf";
// Letters whose widths stand for the texts of the windows.
constexpr const char* kFitSample =
    "The quick brown fox jumps over the lazy dog. THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG! "
    "0123456789 &Search S&top";

// Set once the application knows its screens.
double screenScale = 1.0;
// What the outline face's point size is multiplied by to fit the bitmap face's boxes.
double outlineFit = 1.0;

QFont bitmapSansSerif(double points) {
    QFont font(kSansSerif);
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    return font;
}

QFont outlineSansSerif(double points) {
    QFont font(kOutlineSansSerif);
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    return font;
}

// The largest share of the outline face's size whose texts are no wider and no taller than the
// bitmap face's at both sizes the windows use.
double fitOutlineFace() {
    double fit = 1.0;
    for (const double points : {8.25, 9.75}) {
        const QFontMetricsF bitmap(bitmapSansSerif(points));
        const QFontMetricsF outline(outlineSansSerif(points));
        fit = std::min(
            {fit, bitmap.horizontalAdvance(kFitSample) / outline.horizontalAdvance(kFitSample),
             bitmap.height() / outline.height()});
    }
    return fit;
}

}  // namespace

bool wholeScale(double scale) {
    return scale >= 1.0 && std::abs(scale - std::round(scale)) < 0.01;
}

void applyClassicLook(QApplication& app) {
    app.setStyle(new ClassicStyle);
    // Lists and text boxes keep their white ground while their window is disabled; their text
    // colours are settled by the style.
    QPalette palette = app.style()->standardPalette();
    palette.setColor(QPalette::Disabled, QPalette::Base,
                     palette.color(QPalette::Active, QPalette::Base));
    app.setPalette(palette);
    // Every face comes from a known file: fontconfig's fallbacks change with the fonts installed
    // (openbox brings the URW fonts), and a fallback face changes every text's width.
    if (!QFontDatabase::families().contains(kSansSerif)) {
        QFontDatabase::addApplicationFont(kSansSerifFile);
    }
    QFontDatabase::addApplicationFont(kSerifStandInFile);
    QFontDatabase::addApplicationFont(kBoldSansSerifFile);
    QFontDatabase::addApplicationFont(kOutlineSansSerifFile);
    screenScale = app.devicePixelRatio();
    outlineFit = fitOutlineFace();
    // At a whole scale the style enlarges the bitmap face's texts, menus' and lists' too.
    QApplication::setFont(msSansSerif(8.25));
}

QFont msSansSerif(double points, bool bold) {
    QFont font;
    if (bold) {
        font = QFont(kBoldSansSerif);
        font.setStyleHint(QFont::SansSerif);
        font.setPointSizeF(points);
    } else if (!wholeScale(screenScale)) {
        font = outlineSansSerif(points * outlineFit);
    } else {
        font = bitmapSansSerif(points);
    }
    // Said either way, so that a label in a bold frame stays regular.
    font.setBold(bold);
    return font;
}

QFont msSerif(double points) {
    QFont font;
    font.setFamilies({kSerif, kSerifStandIn});
    font.setStyleHint(QFont::Serif);
    font.setPointSizeF(points);
    return font;
}

void shrinkFontToShow(QLabel* label, const QString& widest) {
    constexpr double kStep = 0.25;
    constexpr double kSmallest = 4.0;
    const QString text = label->text();
    label->setText(widest);
    QFont font = label->font();
    while (label->sizeHint().width() > label->width() && font.pointSizeF() - kStep >= kSmallest) {
        font.setPointSizeF(font.pointSizeF() - kStep);
        label->setFont(font);
    }
    label->setText(text);
}

void setBackground(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    palette.setColor(QPalette::Base, colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

void setTextColour(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

QFont msSansSerifOutline(double points) {
    return outlineSansSerif(points * outlineFit);
}

}  // namespace vorlin
