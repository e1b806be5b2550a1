#pragma once
// Qt's classic "Windows" style, with one Windows rule that Qt lacks: disabling a form blocks its
// input but repaints none of its controls. Only a control that is switched off itself (or sits
// inside one that is) looks grey. Qt draws every child of a disabled window as disabled; this
// style draws a child that is disabled only through its window as an enabled one.
//
// At a whole screen scale, texts in the bitmap face (labels, captions, menu items, list items
// drawn by the style) are set at 96 dpi and enlarged pixel by pixel.
#include <QProxyStyle>
#include <functional>

namespace vorlin {

// The whole factor by which text in `font` must be enlarged on the painter's device, or 1 where
// it need not (a 96-dpi screen, an outline face) or cannot (a fractional scale, a rotated
// painter). The bitmap face has strikes for 96-dpi screens only.
int bitmapEnlargement(const QPainter* painter, const QFont& font);

// Paints with `paint` at 96 dpi onto a plate that covers `area` and enlarges the plate pixel by
// pixel onto `painter`, as the screen would show a 96-dpi form magnified.
void paintEnlarged(QPainter* painter, const QRect& area,
                   const std::function<void(QPainter* plate)>& paint);

// True when `widget` is disabled, but neither it nor any control holding it was switched off:
// only its window was.
bool disabledOnlyByWindow(const QWidget* widget);

class ClassicStyle : public QProxyStyle {
  public:
    ClassicStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget) const override;
    // Labels draw their text here without naming themselves; the painter's device is the label.
    void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& palette,
                      bool enabled, const QString& text,
                      QPalette::ColorRole textRole) const override;
    QPixmap generatedIconPixmap(QIcon::Mode mode, const QPixmap& pixmap,
                                const QStyleOption* option) const override;

  private:
    void drawTextAtScale(QPainter* painter, const QRect& rect, int flags, const QPalette& palette,
                         bool enabled, const QString& text, QPalette::ColorRole textRole) const;
};

}  // namespace vorlin
