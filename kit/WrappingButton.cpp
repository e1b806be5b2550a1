/*
 * Paints a push button through the style with no caption, then draws the caption itself,
 * word-wrapped and centred, inside the button's contents area.
 */
#include "kit/WrappingButton.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace vorlin {

void WrappingButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString caption = option.text;
    // Emptied so that the style draws only the button face, not a one-line caption under the
    // wrapped one.
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);
    const QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    painter.drawItemText(area.adjusted(2, 2, -2, -2),
                         Qt::AlignCenter | Qt::TextWordWrap | Qt::TextShowMnemonic, palette(),
                         isEnabled(), caption, QPalette::ButtonText);
}

}  // namespace vorlin
