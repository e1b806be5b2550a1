#include "kit/ClassicLook.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPalette>
#include <QStyleFactory>
#include <QWidget>

namespace vorlin {
namespace {

constexpr const char* kSansSerif = "MS Sans Serif";
constexpr const char* kSerif = "MS Serif";
// Wine's MS Sans Serif has no bold face and Qt cannot embolden its bitmap strikes, so bold text
// (frame captions, the splash label) is set in a scalable sans serif.
constexpr const char* kBoldSansSerif = "DejaVu Sans";

// Debian's fonts-wine ships MS Sans Serif twice: as sserife.fon, whose glyphs Qt's FreeType
// engine draws as bars, and as this TrueType file with the same bitmaps, which it draws right.
constexpr const char* kSansSerifFile = "/usr/share/wine/fonts/ms_sans_serif.ttf";

}  // namespace

void applyClassicLook(QApplication& app) {
    if (QStyle* style = QStyleFactory::create("Windows")) {
        app.setStyle(style);
    }
    if (!QFontDatabase::families().contains(kSansSerif)) {
        QFontDatabase::addApplicationFont(kSansSerifFile);
    }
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
    QFont font(kSerif);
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
