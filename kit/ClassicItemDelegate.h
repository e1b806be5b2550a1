#pragma once
#include <QItemDelegate>

namespace vorlin {

// Draws a drop-down list's items (a combo box's, which Qt paints past the style) as the classic
// style draws every other text: at a whole screen scale, a bitmap face's items are set at 96 dpi
// and enlarged pixel by pixel.
class ClassicItemDelegate : public QItemDelegate {
    Q_OBJECT
  public:
    using QItemDelegate::QItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

}  // namespace vorlin
