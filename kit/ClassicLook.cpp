#include "kit/ClassicLook.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPalette>
#include <QWidget>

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

}  // namespace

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
    QApplication::setFont(msSansSerif(8.25));
}

QFont msSansSerif(double points, bool bold) {
    QFont font(bold ? kBoldSansSerif : kSansSerif);
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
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

}  // namespace vorlin
