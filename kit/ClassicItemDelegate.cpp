/*
 * Paints each list item directly when its font needs no enlargement; otherwise it paints the item
 * onto a plate that ClassicStyle's paintEnlarged enlarges into the item's rectangle.
 */
#include "kit/ClassicItemDelegate.h"

#include <QPainter>

#include "kit/ClassicStyle.h"

namespace vorlin {

void ClassicItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    if (bitmapEnlargement(painter, option.font) == 1) {
        QItemDelegate::paint(painter, option, index);
        return;
    }
    paintEnlarged(painter, option.rect,
                  [&](QPainter* plate) { QItemDelegate::paint(plate, option, index); });
}

}  // namespace vorlin
