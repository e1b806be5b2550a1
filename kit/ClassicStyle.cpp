/*
 * Draws through Qt's Windows style, but lets a control that is disabled only by its window look
 * enabled, and enlarges bitmap-face text at whole screen scales. The three draw overrides wrap
 * each call in EnabledOption, which edits the caller's option in place for the length of the call.
 * drawItemText and generatedIconPixmap apply the same test, disabledOnlyByWindow, where no option
 * carries the widget. Text, and menu and list items, ask bitmapEnlargement for a factor; above 1
 * they are drawn through paintEnlarged onto a plate that is then scaled up without smoothing.
 */
#include "kit/ClassicStyle.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

#include <cmath>

#include "kit/ClassicLook.h"

namespace vorlin {
namespace {

// Name handed to QStyleFactory; everything this proxy does not override is drawn by that style.
constexpr const char* kBaseStyle = "Windows";

// Draws one element with the option made to say "enabled", then puts the option back: the
// option belongs to the caller, and its exact type (a button's, a combo box's) must be kept.
class EnabledOption {
  public:
    // Acts only for a non-null option of a widget disabled solely through its window. Otherwise
    // option_ stays null and the destructor leaves the option alone.
    EnabledOption(const QStyleOption* option, const QWidget* widget) {
        if (option != nullptr && disabledOnlyByWindow(widget)) {
            option_ = const_cast<QStyleOption*>(option);
            state_ = option_->state;
            group_ = option_->palette.currentColorGroup();
            option_->state |= QStyle::State_Enabled;
            // State_Enabled makes the base style draw the normal look; moving the current group to
            // Inactive keeps palette lookups from returning the Disabled colours.
            option_->palette.setCurrentColorGroup(QPalette::Inactive);
        }
    }
    // Runs when the enclosing draw method returns, after the base style has drawn, so the caller
    // gets its option back as it was.
    ~EnabledOption() {
        if (option_ != nullptr) {
            option_->state = state_;
            option_->palette.setCurrentColorGroup(group_);
        }
    }
    // A copy would write the saved values back twice.
    EnabledOption(const EnabledOption&) = delete;
    EnabledOption& operator=(const EnabledOption&) = delete;

  private:
    QStyleOption* option_ = nullptr;
    QStyle::State state_;
    QPalette::ColorGroup group_ = QPalette::Active;
};

}  // namespace

// Gives 1 for a ratio of 1.0, a ratio wholeScale rejects, or a painter transform beyond
// translation. Otherwise it asks the font database whether the face QFontInfo actually resolved is
// smoothly scalable. E.g. ratio 2.0 with a bitmap face gives 2; the same ratio with an outline
// face gives 1.
int bitmapEnlargement(const QPainter* painter, const QFont& font) {
    const double scale = painter->device()->devicePixelRatio();
    if (scale == 1.0 || !wholeScale(scale) ||
        painter->worldTransform().type() > QTransform::TxTranslate) {
        return 1;
    }
    const QFontInfo face(font);
    return QFontDatabase::isSmoothlyScalable(face.family(), face.styleName())
               ? 1
               : static_cast<int>(std::lround(scale));
}

// The plate is sized in logical pixels at ratio 1, so drawImage on a painter of ratio 2 spreads
// each plate pixel over 2 x 2 device pixels. The plate painter copies only font, pen and brush,
// and is translated so `paint` draws in the caller's coordinates. An empty area draws nothing.
void paintEnlarged(QPainter* painter, const QRect& area,
                   const std::function<void(QPainter* plate)>& paint) {
    if (area.isEmpty()) {
        return;
    }
    QImage plate(area.size(), QImage::Format_ARGB32_Premultiplied);
    plate.fill(Qt::transparent);
    {
        QPainter platePainter(&plate);
        platePainter.setFont(painter->font());
        platePainter.setPen(painter->pen());
        platePainter.setBrush(painter->brush());
        platePainter.translate(-area.topLeft());
        paint(&platePainter);
    }
    // The plate painter ended with its scope, so the plate is complete here; save and restore keep
    // the hint change from reaching the caller.
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter->drawImage(area.topLeft(), plate);
    painter->restore();
}

// False for a null widget, an enabled one or a window. Otherwise it walks from the widget up to,
// but not including, its window. Qt sets WA_ForceDisabled on a widget disabled explicitly, so
// finding it on any of them means a control was switched off, not only the window.
bool disabledOnlyByWindow(const QWidget* widget) {
    if (widget == nullptr || widget->isEnabled() || widget->isWindow()) {
        return false;
    }
    for (const QWidget* w = widget; w != nullptr && !w->isWindow(); w = w->parentWidget()) {
        if (w->testAttribute(Qt::WA_ForceDisabled)) {
            return false;
        }
    }
    return true;
}

ClassicStyle::ClassicStyle() : QProxyStyle(QStyleFactory::create(kBaseStyle)) {}

void ClassicStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                 QPainter* painter, const QWidget* widget) const {
    const EnabledOption enabled(option, widget);
    // The item panel asks the widget itself whether it is enabled; without the widget it goes
    // by the option, which now says so.
    const bool askWidget = !(element == PE_PanelItemViewItem && disabledOnlyByWindow(widget));
    QProxyStyle::drawPrimitive(element, option, painter, askWidget ? widget : nullptr);
}

void ClassicStyle::drawControl(ControlElement element, const QStyleOption* option,
                               QPainter* painter, const QWidget* widget) const {
    const EnabledOption enabled(option, widget);
    // Menu items and list items draw their texts past drawItemText: the whole item is set at
    // 96 dpi and enlarged.
    const QFont* itemFont = nullptr;
    // Only these two elements carry their own font in the option; any other element, or an option
    // of another type, is drawn directly.
    if (element == CE_MenuItem) {
        if (const auto* menuItem = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
            itemFont = &menuItem->font;
        }
    } else if (element == CE_ItemViewItem) {
        if (const auto* viewItem = qstyleoption_cast<const QStyleOptionViewItem*>(option)) {
            itemFont = &viewItem->font;
        }
    }
    // The plate covers the item's rect, so the whole item, background included, is enlarged as one
    // picture.
    if (itemFont != nullptr && bitmapEnlargement(painter, *itemFont) > 1) {
        paintEnlarged(painter, option->rect, [&](QPainter* plate) {
            QProxyStyle::drawControl(element, option, plate, widget);
        });
        return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void ClassicStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                      QPainter* painter, const QWidget* widget) const {
    const EnabledOption enabled(option, widget);
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

void ClassicStyle::drawItemText(QPainter* painter, const QRect& rect, int flags,
                                const QPalette& palette, bool enabled, const QString& text,
                                QPalette::ColorRole textRole) const {
    // A painter on a pixmap or another non-widget device gives null here, and the text is then
    // drawn as the caller asked.
    const auto* widget = dynamic_cast<const QWidget*>(painter->device());
    if (!enabled && disabledOnlyByWindow(widget)) {
        QPalette shown = palette;
        shown.setCurrentColorGroup(QPalette::Inactive);
        // Passes enabled as true, so the base style takes the text colour from the Inactive group.
        drawTextAtScale(painter, rect, flags, shown, true, text, textRole);
        return;
    }
    drawTextAtScale(painter, rect, flags, palette, enabled, text, textRole);
}

void ClassicStyle::drawTextAtScale(QPainter* painter, const QRect& rect, int flags,
                                   const QPalette& palette, bool enabled, const QString& text,
                                   QPalette::ColorRole textRole) const {
    // Empty text, or no enlargement, needs no plate.
    if (text.isEmpty() || bitmapEnlargement(painter, painter->font()) == 1) {
        QProxyStyle::drawItemText(painter, rect, flags, palette, enabled, text, textRole);
        return;
    }
    // The plate spans the device as well, since text may run past its box.
    const auto* widget = dynamic_cast<const QWidget*>(painter->device());
    // E.g. rect (10, 5, 80 x 20) on a 100 x 30 widget gives a 100 x 30 plate; on a non-widget
    // device the plate is just rect.
    const QRect area = widget != nullptr ? rect.united(widget->rect()) : rect;
    paintEnlarged(painter, area, [&](QPainter* plate) {
        QProxyStyle::drawItemText(plate, rect, flags, palette, enabled, text, textRole);
    });
}

QPixmap ClassicStyle::generatedIconPixmap(QIcon::Mode mode, const QPixmap& pixmap,
                                          const QStyleOption* option) const {
    // A null or non-widget styleObject gives no widget, and the icon is greyed as usual; a widget
    // disabled only by its window gets its picture back untouched.
    if (mode == QIcon::Disabled && option != nullptr &&
        disabledOnlyByWindow(qobject_cast<const QWidget*>(option->styleObject))) {
        return pixmap;
    }
    return QProxyStyle::generatedIconPixmap(mode, pixmap, option);
}

}  // namespace vorlin
