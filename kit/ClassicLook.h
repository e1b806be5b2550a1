#pragma once
// The look of a Windows 98 form: Qt's classic "Windows" style and the MS Sans Serif bitmap font
// from Debian's fonts-wine, loaded from its file where fontconfig does not offer it.
#include <QColor>
#include <QFont>
#include <QString>

class QApplication;
class QLabel;
class QWidget;

namespace vorlin {

// Sets the style, loads the fonts and makes 8.25-point MS Sans Serif the default font.
void applyClassicLook(QApplication& app);

// At a fractional screen scale the bitmap face gives way to an outline face of the same design.
QFont msSansSerif(double points, bool bold = false);
QFont msSerif(double points);
// The outline face that stands in for MS Sans Serif, sized to fit the same boxes, at any scale.
QFont msSansSerifOutline(double points);

// Makes the label's font smaller, a quarter point at a time, until `widest` shows whole in it:
// for a box too narrow for its text in the stand-in face. The label's text is kept.
void shrinkFontToShow(QLabel* label, const QString& widest);

// True for a scale by which a bitmap face can be enlarged pixel by pixel.
bool wholeScale(double scale);

inline QColor rgb(int red, int green, int blue) {
    return QColor(red, green, blue);
}

// Fills the widget's background with a colour of its own.
void setBackground(QWidget* widget, const QColor& colour);
void setTextColour(QWidget* widget, const QColor& colour);

}  // namespace vorlin
