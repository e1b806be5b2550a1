/*
 * A delegate gives every row of a list one size and measures rows incrementally. Each sizeHint
 * call measures only the rows from the last measured count up to the current row count, caches
 * sizes by text, and keeps the largest width and the smallest height. measureEntriesOnce installs
 * it and ties it to the model's signals, so a change that could alter measured rows clears the
 * cache.
 */
#include "app/ResultListSizes.h"

#include <QAbstractItemModel>
#include <QListWidget>
#include <algorithm>

#include "kit/ResultListView.h"

namespace vorlin {

WidestEntrySize::WidestEntrySize(QObject* parent) : QStyledItemDelegate(parent) {}

QSize WidestEntrySize::sizeHint(const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    const QAbstractItemModel* model = index.model();
    // An index with no model cannot be counted, so the default measure is used.
    if (model == nullptr) {
        return QStyledItemDelegate::sizeHint(option, index);
    }
    // Sizes depend on the font, so a new font discards everything measured.
    if (option.font != font_) {
        clearMeasures();
        font_ = option.font;
    }
    const int rows = model->rowCount(index.parent());
    // With 1000 rows measured and 1003 now in the model, this loop measures only rows 1000 to
    // 1002.
    for (; measuredRows_ < rows; ++measuredRows_) {
        const QModelIndex entry = model->index(measuredRows_, index.column(), index.parent());
        const QString text = entry.data(Qt::DisplayRole).toString();
        auto known = sizeOfText_.constFind(text);
        if (known == sizeOfText_.constEnd()) {
            known = sizeOfText_.insert(text, QStyledItemDelegate::sizeHint(option, entry));
        }
        // Entries are one line of one font, so all but an odd name holding a line break have the
        // least height, which every entry gets.
        widest_ = widest_.isValid() ? QSize(std::max(widest_.width(), known->width()),
                                            std::min(widest_.height(), known->height()))
                                    : *known;
    }
    // An empty list leaves the size invalid, and the default measure for this index is used.
    return widest_.isValid() ? widest_ : QStyledItemDelegate::sizeHint(option, index);
}

void WidestEntrySize::forget() {
    clearMeasures();
}

void WidestEntrySize::clearMeasures() const {
    measuredRows_ = 0;
    widest_ = QSize();
    sizeOfText_.clear();
}

void WidestEntrySize::entriesInserted(int first) {
    // Appends at or after the measured count keep the cache. An insertion at row 5 with 10 rows
    // measured shifts measured rows, so everything is measured again.
    if (first < measuredRows_) {
        forget();
    }
}

void measureEntriesOnce(QListWidget* list) {
    auto* sizes = new WidestEntrySize(list);
    list->setItemDelegate(sizes);
    list->setUniformItemSizes(true);
    QAbstractItemModel* model = list->model();
    QObject::connect(model, &QAbstractItemModel::modelReset, sizes, &WidestEntrySize::forget);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, sizes, &WidestEntrySize::forget);
    QObject::connect(model, &QAbstractItemModel::rowsMoved, sizes, &WidestEntrySize::forget);
    QObject::connect(model, &QAbstractItemModel::layoutChanged, sizes, &WidestEntrySize::forget);
    QObject::connect(model, &QAbstractItemModel::dataChanged, sizes, &WidestEntrySize::forget);
    QObject::connect(
        model, &QAbstractItemModel::rowsInserted, sizes,
        [sizes](const QModelIndex&, int first, int) { sizes->entriesInserted(first); });
}

QListWidget* makeResultList(QWidget* parent) {
    auto* list = new ResultListView(parent);
    measureEntriesOnce(list);
    return list;
}

}  // namespace vorlin
