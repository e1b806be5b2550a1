/*
 * Sets the application-wide look and supplies font and colour helpers for the windows:
 * applyClassicLook picks the style and default font once at start-up, and the helpers build fonts
 * or recolour one widget through its own palette.
 */
#include "app/ClassicLook.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPalette>
#include <QStyleFactory>
#include <QWidget>

namespace vorlin {
namespace {

constexpr const char* kSansSerif = "MS Sans Serif";
constexpr const char* kSerif = "MS Serif";

// Where Debian's fonts-wine puts the Windows fonts; the bitmap font first, the outline one as
// the fallback for sizes the bitmap font lacks.
constexpr const char* kFontFiles[] = {
    "/usr/share/wine/fonts/sserife.fon",
    "/usr/share/wine/fonts/ms_sans_serif.ttf",
};

}  // namespace

void applyClassicLook(QApplication& app) {
    // create returns null when that style is not built in, which leaves the platform's default
    // style in place.
    if (QStyle* style = QStyleFactory::create("Windows")) {
        app.setStyle(style);
    }
    // The font files are registered only when no installed family has this name; a file that fails
    // to load is passed over, since its result is ignored.
    if (!QFontDatabase::families().contains(kSansSerif)) {
        for (const char* file : kFontFiles) {
            QFontDatabase::addApplicationFont(file);
        }
    }
    QApplication::setFont(msSansSerif(8.25));
}

QFont msSansSerif(double points, bool bold) {
    QFont font(kSansSerif);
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
    // Without auto-fill a child widget shows its parent's background, not this colour.
    widget->setAutoFillBackground(true);
}

void setTextColour(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

}  // namespace vorlin
