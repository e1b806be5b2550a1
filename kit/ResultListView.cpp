/*
 * Lays out a QListWidget's entries itself as one column of equal-height rows, with the vertical
 * scroll bar counting entries rather than pixels. doItemsLayout records how many rows are placed
 * and one entry size taken from the delegate. placeOfRow and shownPlace turn a row into contents
 * and viewport rectangles, and entriesMeeting turns a rectangle back into rows by division; hit
 * testing, painting, scrolling, keyboard moves and selection all build on these. Model changes
 * that shift rows call forgetPlaces, so no row counts as placed until the next layout, while rows
 * appended at the end keep the others' places.
 */
#include "kit/ResultListView.h"

#include <QAbstractItemDelegate>
#include <QHoverEvent>
#include <QPaintEvent>
#include <QScrollBar>
#include <QStylePainter>
#include <algorithm>
#include <climits>
#include <cstdlib>

namespace vorlin {

// Every calculation below assumes one entry height and a scroll bar counted in entries; these two
// settings keep the base class in line with that.
ResultListView::ResultListView(QWidget* parent) : QListWidget(parent) {
    setUniformItemSizes(true);
    setVerticalScrollMode(ScrollPerItem);
}

QModelIndex ResultListView::entry(int row) const {
    return model()->index(row, modelColumn(), rootIndex());
}

// Invalid indexes, and those of another model, root or column, give a null rect. A pending layout
// runs first, so placedRows_ is current. A row past it gets the invalid (-1, -1, 0 x 0) rect,
// which visualRect passes on unchanged.
QRect ResultListView::placeOf(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != model() || index.parent() != rootIndex() ||
        index.column() != modelColumn()) {
        return QRect();
    }
    const_cast<ResultListView*>(this)->executeDelayedItemsLayout();
    if (index.row() >= placedRows_) {
        return QRect(-1, -1, 0, 0);  // what QListView gives for an entry it has not placed
    }
    return placeOfRow(index.row());
}

// In contents coordinates: e.g. 120 x 16 entries in a 300-pixel viewport put row 3 at (0, 48, 300
// x 16).
QRect ResultListView::placeOfRow(int row) const {
    return QRect(0, row * entrySize_.height(), std::max(entrySize_.width(), viewport()->width()),
                 entrySize_.height());
}

QRect ResultListView::visualRect(const QModelIndex& index) const {
    const QRect place = placeOf(index);
    return place.isValid() ? shownPlace(place) : place;
}

// Continuing the example with the scroll bar at entry 2: verticalOffset is 32, so row 3 is shown
// at y 16.
QRect ResultListView::shownPlace(const QRect& place) const {
    // Entries are as wide as the viewport or the widest entry, whichever is wider.
    QRect shown = place;
    shown.setLeft(0);
    shown.setWidth(std::max(place.width(), std::max(contentsSize().width(), viewport()->width())));
    return shown.translated(-horizontalOffset(), -verticalOffset());
}

// Area is in contents coordinates, and rows are found by dividing by the entry height and returned
// in ascending order. E.g. 16-pixel entries, 10 rows and an area from y 20 to 50 give rows 1 to 3.
// paintEvent passes placeFirst false, so painting does not start a layout.
QList<QModelIndex> ResultListView::entriesMeeting(const QRect& area, bool placeFirst) const {
    if (placeFirst) {
        const_cast<ResultListView*>(this)->executeDelayedItemsLayout();
    }
    QList<QModelIndex> found;
    const QRect a = area.normalized();
    const int rows = placedRows_;
    const int height = entrySize_.height();
    // With nothing placed, an area lying left of x 0, or one starting below the last entry,
    // nothing is met.
    if (rows == 0 || a.right() < 0 || rows * height < a.top()) {
        return found;
    }
    // QListView's search: from the last entry starting at or above the area's top, every entry
    // starting at or above its bottom.
    const int first = a.top() < 0  ? 0
                      : height > 0 ? std::min(a.top() / height, rows - 1)
                                   : rows - 1;
    // A bottom above y 0 gives last -1, so the loop adds nothing; a zero height sends both ends to
    // the last row.
    const int last = a.bottom() < 0 ? -1
                     : height > 0   ? std::min(a.bottom() / height, rows - 1)
                                    : rows - 1;
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = entry(row);
        if (index.isValid()) {
            found.append(index);
        }
    }
    return found;
}

// The point is in viewport coordinates and is shifted by the offsets to probe one contents pixel.
// The last row met is checked against its shown rect before it is returned.
QModelIndex ResultListView::indexAt(const QPoint& point) const {
    const QList<QModelIndex> met =
        entriesMeeting(QRect(point.x() + horizontalOffset(), point.y() + verticalOffset(), 1, 1));
    const QModelIndex index = met.isEmpty() ? QModelIndex() : met.last();
    if (index.isValid() && visualRect(index).contains(point)) {
        return index;
    }
    return QModelIndex();
}

// In right-to-left layout the bar runs mirrored: e.g. maximum 200 and value 50 give an offset of
// 150.
int ResultListView::horizontalOffset() const {
    const QScrollBar* bar = horizontalScrollBar();
    return isRightToLeft() ? bar->maximum() - bar->value() : bar->value();
}

// The bar value is an entry number, so the pixel offset is value times height: value 4 with
// 16-pixel entries gives 64. With nothing placed the raw value is returned, and a value past the
// placed rows gives 0.
int ResultListView::verticalOffset() const {
    const int value = verticalScrollBar()->value();
    if (placedRows_ == 0) {
        return value;
    }
    return value > placedRows_ ? 0 : value * entrySize_.height();
}

void ResultListView::doItemsLayout() {
    // Showing a scroll bar resizes the viewport, which must not start another layout.
    const State oldState = state();
    setState(ExpandingState);
    const QSize oldSize = entrySize_;
    const int oldRows = placedRows_;
    if (model()->columnCount(rootIndex()) > 0) {
        setViewportMargins(viewportMargins());  // lays the viewport out, as QListView does first
        // Placed rows are the model's rows under the root; with no columns, nothing is placed.
        placedRows_ = model()->rowCount(rootIndex());
        if (placedRows_ > 0) {
            // QListView's uniform size: the delegate's size for the last entry.
            QStyleOptionViewItem option;
            initViewItemOption(&option);
            const QModelIndex last = entry(placedRows_ - 1);
            const QAbstractItemDelegate* delegate = itemDelegateForIndex(last);
            // A missing delegate leaves an invalid size.
            entrySize_ = delegate != nullptr ? delegate->sizeHint(option, last) : QSize();
            // The contents are one entry wide and all entries tall: e.g. 12 rows of 16 pixels give
            // 192.
            resizeContents(entrySize_.width(), placedRows_ * entrySize_.height());
        }
    } else {
        placedRows_ = 0;
    }
    // Entries added at the end change the picture only where they stand, unless their size
    // changed every entry's.
    if (!onlyAppended_ || entrySize_ != oldSize) {
        viewport()->update();
    } else if (placedRows_ > oldRows) {
        const int height = entrySize_.height();
        const QRect added(0, oldRows * height - verticalOffset(), viewport()->width(),
                          (placedRows_ - oldRows) * height);
        if (viewport()->rect().intersects(added)) {
            viewport()->update();
        }
    }
    // Set for the next layout; forgetPlaces and dataChanged clear it, which forces a full repaint.
    onlyAppended_ = true;
    QAbstractItemView::doItemsLayout();
    setState(oldState);
}

// With placedRows_ at 0, placeOf reports every row unplaced, entriesMeeting finds nothing, and
// scrolling moves no pixels until the next doItemsLayout. Clearing onlyAppended_ makes that layout
// repaint the whole viewport.
void ResultListView::forgetPlaces() {
    placedRows_ = 0;
    onlyAppended_ = false;
}

void ResultListView::reset() {
    QListWidget::reset();
    // A reset can change every row, so no place is kept.
    forgetPlaces();
}

void ResultListView::setRootIndex(const QModelIndex& index) {
    QListWidget::setRootIndex(index);
    // A new root has rows of its own, so no place is kept.
    forgetPlaces();
}

// rowCount is read after the insertion. E.g. 10 rows with rows 10 to 11 inserted give 12 = end +
// 1, and places are kept; an insertion at rows 3 to 4, or under another parent, forgets them.
void ResultListView::rowsInserted(const QModelIndex& parent, int start, int end) {
    // QListView's own handling forgets its (unused) placing and asks for a layout; entries added
    // at the end leave every placed entry where it stands.
    if (parent != rootIndex() || end + 1 != model()->rowCount(parent)) {
        forgetPlaces();
    }
    QListWidget::rowsInserted(parent, start, end);
}

// Any removal shifts the rows after it, so places are always forgotten.
void ResultListView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
    QListWidget::rowsAboutToBeRemoved(parent, start, end);
    forgetPlaces();
}

void ResultListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                 const QList<int>& roles) {
    // Changed data may change any entry's picture, so the next layout repaints everything.
    onlyAppended_ = false;
    QListWidget::dataChanged(topLeft, bottomRight, roles);
}

bool ResultListView::viewportEvent(QEvent* event) {
    // The entry under the pointer, as the item view keeps it for painting.
    switch (event->type()) {
        case QEvent::HoverMove:
        case QEvent::HoverEnter:
            // hover_ is a persistent index, so it follows its entry if rows move; paintEvent
            // compares each painted entry with it to set State_MouseOver.
            hover_ = indexAt(static_cast<QHoverEvent*>(event)->position().toPoint());
            break;
        case QEvent::HoverLeave:
        case QEvent::Leave:
            hover_ = QPersistentModelIndex();
            break;
        default:
            break;
    }
    return QListWidget::viewportEvent(event);
}

// Paints only the entries meeting the damaged region, in contents coordinates, without starting a
// layout. Each option starts from the view's and then adds selection, the model's enabled flag
// (only while the view is enabled), focus and editing for the current entry, and hover. Widths are
// capped at the wider of the viewport and the contents.
void ResultListView::paintEvent(QPaintEvent* event) {
    if (itemDelegate() == nullptr) {
        return;
    }
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    QStylePainter painter(viewport());

    const QList<QModelIndex> toBeRendered =
        entriesMeeting(event->rect().translated(horizontalOffset(), verticalOffset()), false);
    const QModelIndex current = currentIndex();
    const QAbstractItemModel* itemModel = model();
    const QItemSelectionModel* selections = selectionModel();
    const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
    const bool alternate = alternatingRowColors();
    const QStyle::State state = option.state;
    const State viewState = this->state();
    const bool enabled = (state & QStyle::State_Enabled) != 0;
    const int maxWidth = std::max(viewport()->size().width(), contentsSize().width());

    bool alternateBase = false;
    // Set to -2 so the first painted row never counts as following another and takes its parity
    // from its own row number.
    int previousRow = -2;
    for (const QModelIndex& index : toBeRendered) {
        option.rect = shownPlace(placeOfRow(index.row()));
        option.rect.setWidth(std::min(maxWidth, option.rect.width()));

        option.state = state;
        if (selections != nullptr && selections->isSelected(index)) {
            option.state |= QStyle::State_Selected;
        }
        if (enabled) {
            QPalette::ColorGroup group = QPalette::Normal;
            if ((itemModel->flags(index) & Qt::ItemIsEnabled) == 0) {
                option.state &= ~QStyle::State_Enabled;
                group = QPalette::Disabled;
            }
            option.palette.setCurrentColorGroup(group);
        }
        if (focus && current == index) {
            option.state |= QStyle::State_HasFocus;
            if (viewState == EditingState) {
                option.state |= QStyle::State_Editing;
            }
        }
        option.state.setFlag(QStyle::State_MouseOver, index == hover_);

        // Parity restarts whenever rows are not consecutive: painting rows 5, 6 and 7 gives
        // alternate on 5 and 7 and off on 6. The row panel is drawn without the selected state,
        // which is put back before the delegate paints.
        if (alternate) {
            const int row = index.row();
            if (row != previousRow + 1) {
                alternateBase = (row & 1) != 0;
            }
            option.features.setFlag(QStyleOptionViewItem::Alternate, alternateBase);
            const QStyle::State oldState = option.state;
            option.state &= ~QStyle::State_Selected;
            painter.drawPrimitive(QStyle::PE_PanelItemViewRow, option);
            option.state = oldState;
            alternateBase = !alternateBase;
            previousRow = row;
        }
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }
}

// QAbstractScrollArea passes dy in scroll bar units, old value minus new, and it is turned into
// pixels here. E.g. a value moving from 2 to 5 with 16-pixel entries: dy -3 becomes -48. Both
// values are clamped to the placed rows.
void ResultListView::scrollContentsBy(int dx, int dy) {
    // QListView's own handling stops a pending scroll to a clicked entry; having placed nothing,
    // it moves nothing.
    QListWidget::scrollContentsBy(dx, dy);
    if (placedRows_ == 0) {
        return;
    }
    if (dy != 0) {  // the scroll bar counts entries
        const int currentValue = std::clamp(verticalScrollBar()->value(), 0, placedRows_);
        const int previousValue = std::clamp(currentValue + dy, 0, placedRows_);
        dy = (previousValue - currentValue) * entrySize_.height();
    }
    // dx is negated in right-to-left layout, matching the mirrored horizontalOffset.
    QAbstractItemView::scrollContentsBy(isRightToLeft() ? -dx : dx, dy);
}

// With no size, rows or columns, both bars get an empty range. Otherwise the horizontal bar
// scrolls by pixels over contents wider than the viewport, and the vertical bar scrolls by
// entries.
void ResultListView::updateGeometries() {
    QScrollBar* across = horizontalScrollBar();
    QScrollBar* down = verticalScrollBar();
    if (geometry().isEmpty() || model()->rowCount(rootIndex()) <= 0 ||
        model()->columnCount(rootIndex()) <= 0) {
        across->setRange(0, 0);
        down->setRange(0, 0);
    } else {
        QSize step = entrySize_;
        // Before the first layout, the step comes from the delegate's size for the last row.
        if (!step.isValid()) {
            QStyleOptionViewItem option;
            initViewItemOption(&option);
            const QModelIndex last = entry(model()->rowCount(rootIndex()) - 1);
            const QAbstractItemDelegate* delegate = itemDelegateForIndex(last);
            step = delegate != nullptr ? delegate->sizeHint(option, last) : QSize();
        }
        const QSize contents = contentsSize();

        // Across, by pixels; a scroll bar is shown only for contents that need it, counting the
        // room the other one takes.
        across->setSingleStep(step.width());
        across->setPageStep(viewport()->width());
        const bool bothAsNeeded = verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded &&
                                  horizontalScrollBarPolicy() == Qt::ScrollBarAsNeeded;
        const QSize room = contentsRect().marginsRemoved(viewportMargins()).size();
        // E.g. contents 280 wide in 300 pixels of room, with a 17-pixel vertical bar shown: 280 is
        // not over 283, so with both bars as needed the horizontal range is 0.
        const bool downWantsToShow = contents.height() > room.height();
        const bool acrossWantsToShow =
            contents.width() > room.width() - (downWantsToShow ? down->width() : 0);
        if (bothAsNeeded && !acrossWantsToShow) {
            across->setRange(0, 0);
        } else {
            across->setRange(0, contents.width() - viewport()->width());
        }

        // Down, by entries: a page is as many whole entries as the viewport holds.
        const int steps = placedRows_;
        // A page is the number of whole entries the viewport holds: a 100-pixel viewport and
        // 16-pixel entries give 6, so 20 rows range from 0 to 14. When all entries fit, the page
        // is rows + 1, the maximum falls below 0, and QScrollBar keeps 0 as its only value.
        if (steps > 0) {
            const int height = entrySize_.height();
            int pageSteps = 0;
            if (contents.height() <= viewport()->height()) {
                pageSteps = steps + 1;
            } else if (height > 0) {
                pageSteps = viewport()->height() / height;
            }
            down->setSingleStep(1);
            down->setPageStep(pageSteps);
            down->setRange(0, steps - pageSteps);
        } else {
            down->setRange(0, 0);
        }
    }
    QAbstractItemView::updateGeometries();

    setViewportMargins(viewportMargins());  // the viewport's size after the scroll bars'
    // With the horizontal bar always off, the contents are cut to the viewport's width so nothing
    // lies beyond it.
    if (horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff) {
        resizeContents(viewport()->width(), contentsSize().height());
        across->setRange(0, 0);
    }
}

// Indexes of another root or column, and unplaced rows (invalid rect), are ignored. An entry
// already inside the viewport under EnsureVisible is only repainted; otherwise the vertical bar is
// set to an entry number.
void ResultListView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (index.parent() != rootIndex() || index.column() != modelColumn()) {
        return;
    }
    const QRect rect = visualRect(index);
    if (!rect.isValid()) {
        return;
    }
    if (hint == EnsureVisible && viewport()->rect().contains(rect)) {
        viewport()->update(rect);
        return;
    }
    verticalScrollBar()->setValue(verticalScrollValueFor(index.row(), rect, hint));
}

// EnsureVisible becomes PositionAtTop for an entry above the viewport and PositionAtBottom for one
// below it. The loop counts how many entries ending at `row` fit in the viewport: with 16-pixel
// entries and a 100-pixel viewport, row 10 stops at top 5, so 6 fit. PositionAtBottom then gives
// 5, and PositionAtCenter gives 7.
int ResultListView::verticalScrollValueFor(int row, const QRect& rect, ScrollHint hint) const {
    const QRect area = viewport()->rect();
    const bool above = hint == EnsureVisible && rect.top() < area.top();
    const bool below = hint == EnsureVisible && rect.bottom() > area.bottom();
    // The current value, clamped to the placed rows, is returned whenever no scroll is wanted.
    const int value =
        placedRows_ == 0 ? 0 : std::clamp(verticalScrollBar()->value(), 0, placedRows_);
    if (above) {
        hint = PositionAtTop;
    } else if (below) {
        hint = PositionAtBottom;
    }
    if (hint == EnsureVisible || row < 0) {
        return value;
    }
    // The entries above `row` that fit in the viewport with it.
    const int height = entrySize_.height();
    int top = row;
    while (top > 0 && row * height - (top - 1) * height + rect.height() <= area.height()) {
        --top;
    }
    const int shown = row - top + 1;
    switch (hint) {
        case PositionAtTop:
            return row;
        case PositionAtBottom:
            return row - shown + 1;
        case PositionAtCenter:
            return row - shown / 2;
        default:
            return value;
    }
}

// Of the valid candidates, returns the one whose place is nearest to target; a tie keeps the
// earlier one, and no valid candidate gives an invalid index. For entries stacked at x 0 the first
// test holds, so e.g. rows 2 and 5 of 16 pixels are 48 apart.
QModelIndex ResultListView::closestEntry(const QRect& target,
                                         const QList<QModelIndex>& candidates) const {
    int shortest = INT_MAX;
    QModelIndex closest;
    for (const QModelIndex& candidate : candidates) {
        if (!candidate.isValid()) {
            continue;
        }
        const QRect place = placeOf(candidate);
        int distance = 0;
        // One centre within the other's column (or row): the distance of the centres across it;
        // else their Manhattan distance.
        if ((target.center().x() >= place.x() && target.center().x() < place.right()) ||
            (place.center().x() >= target.x() && place.center().x() < target.right())) {
            distance = std::abs(place.center().y() - target.center().y());
        } else if ((target.center().y() >= place.y() && target.center().y() < place.bottom()) ||
                   (place.center().y() >= target.y() && place.center().y() < target.bottom())) {
            distance = std::abs(place.center().x() - target.center().x());
        } else {
            distance = (place.center() - target.center()).manhattanLength();
        }
        if (distance < shortest) {
            shortest = distance;
            closest = candidate;
        }
    }
    return closest;
}

// Drops the disabled entries and the current one, so sideways moves land on neither.
void ResultListView::removeCurrentAndDisabled(QList<QModelIndex>* entries,
                                              const QModelIndex& current) const {
    entries->removeIf([this, &current](const QModelIndex& index) {
        return (model()->flags(index) & Qt::ItemIsEnabled) == 0 || index == current;
    });
}

// Up and down skip disabled entries and keep the current one at either end. With no current entry,
// the first enabled one is chosen, or none. Sideways and page moves probe rectangles beside the
// current place and pick the closest entry met.
QModelIndex ResultListView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) {
    const QAbstractItemModel* itemModel = model();
    const auto usable = [&](int row) {
        return (itemModel->flags(entry(row)) & Qt::ItemIsEnabled) != 0;
    };
    const auto usableBackward = [&](int row) {
        while (row >= 0 && !usable(row)) {
            --row;
        }
        return row;
    };
    const auto usableForward = [&](int row) {
        const int rowCount = itemModel->rowCount(rootIndex());
        while (row < rowCount && !usable(row)) {
            ++row;
        }
        return row >= rowCount ? -1 : row;
    };

    const QModelIndex current = currentIndex();
    if (!current.isValid()) {
        const int row = usableForward(0);
        return row == -1 ? QModelIndex() : entry(row);
    }
    if (cursorAction == MoveUp || cursorAction == MovePrevious) {
        const int row = usableBackward(current.row() - 1);
        return row == -1 ? current : entry(row);
    }
    if (cursorAction == MoveDown || cursorAction == MoveNext) {
        const int row = usableForward(current.row() + 1);
        return row == -1 ? current : entry(row);
    }

    const QRect initialRect = placeOf(current);
    QRect rect = initialRect;
    // A current entry with no place yet, e.g. before a layout, moves to row 0.
    if (rect.isEmpty()) {
        return entry(0);
    }
    const QSize contents = contentsSize();
    QList<QModelIndex> met;
    switch (cursorAction) {
        // Slides a probe one entry width at a time, clipped to the contents, until it meets a
        // usable entry; reaching the edge keeps the current one.
        case MoveLeft:
            while (met.isEmpty()) {
                rect.translate(-rect.width(), 0);
                if (rect.right() <= 0) {
                    return current;
                }
                if (rect.left() < 0) {
                    rect.setLeft(0);
                }
                met = entriesMeeting(rect);
                removeCurrentAndDisabled(&met, current);
            }
            return closestEntry(initialRect, met);
        case MoveRight:
            while (met.isEmpty()) {
                rect.translate(rect.width(), 0);
                if (rect.left() >= contents.width()) {
                    return current;
                }
                if (rect.right() > contents.width()) {
                    rect.setRight(contents.width());
                }
                met = entriesMeeting(rect);
                removeCurrentAndDisabled(&met, current);
            }
            return closestEntry(initialRect, met);
        // An entry as tall as the viewport moves just one entry up. Otherwise a probe is placed a
        // viewport height higher and slides down a pixel at a time, until the closest entry met
        // starts less than a viewport height above the current entry's bottom. E.g. 16-pixel
        // entries, a 100-pixel viewport and current row 20 (y 320 to 335): the probe starts at y
        // 221 and stops at row 15, whose top 240 is past 235.
        case MovePageUp: {
            const int viewportHeight = viewport()->height();
            if (rect.height() >= viewportHeight) {
                return moveCursor(MoveUp, modifiers);
            }
            rect.moveTop(rect.top() - viewportHeight + 1);
            if (rect.top() < rect.height()) {
                rect.setTop(0);
                rect.setBottom(1);
            }
            QModelIndex found = current;
            while (met.isEmpty() ||
                   placeOf(found).top() <=
                       placeOf(current).bottom() - viewport()->rect().height() ||
                   rect.top() <= 0) {
                rect.translate(0, 1);
                if (rect.bottom() <= 0) {
                    return current;
                }
                met = entriesMeeting(rect);
                found = closestEntry(initialRect, met);
            }
            return found;
        }
        // Page down mirrors page up: the probe starts a viewport height lower and slides up until
        // the closest entry met ends less than a viewport height below the current entry's top.
        case MovePageDown: {
            const int viewportHeight = viewport()->height();
            if (rect.height() >= viewportHeight) {
                return moveCursor(MoveDown, modifiers);
            }
            rect.moveTop(rect.top() + viewportHeight - 1);
            if (rect.bottom() > contents.height() - rect.height()) {
                rect.setTop(contents.height() - 1);
                rect.setBottom(contents.height());
            }
            QModelIndex found = current;
            while (met.isEmpty() ||
                   placeOf(found).bottom() >=
                       viewport()->rect().height() + placeOf(current).top() ||
                   rect.bottom() > contents.height()) {
                rect.translate(0, -1);
                if (rect.top() >= contents.height()) {
                    return current;
                }
                met = entriesMeeting(rect);
                found = closestEntry(initialRect, met);
            }
            return found;
        }
        // Home and End go to the first and the last placed row.
        case MoveHome:
            return entry(0);
        case MoveEnd:
            return entry(placedRows_ - 1);
        default:
            break;
    }
    return current;
}

// Merges the rows met by area into runs of adjacent rows, one selection range per run. Since
// entriesMeeting returns rows in ascending order, rows 3, 4 and 5 become the single range 3 to 5.
QItemSelection ResultListView::selectionIn(const QRect& area) const {
    QItemSelection selection;
    QModelIndex topLeft;
    QModelIndex bottomRight;
    for (const QModelIndex& index : entriesMeeting(area)) {
        if (!topLeft.isValid() && !bottomRight.isValid()) {
            topLeft = bottomRight = index;
        } else if (index.row() == topLeft.row() - 1) {
            topLeft = index;
        } else if (index.row() == bottomRight.row() + 1) {
            bottomRight = index;
        } else {
            selection.select(topLeft, bottomRight);
            topLeft = bottomRight = index;
        }
    }
    if (topLeft.isValid() && bottomRight.isValid()) {
        selection.select(topLeft, bottomRight);
    } else if (topLeft.isValid()) {
        selection.select(topLeft, topLeft);
    } else if (bottomRight.isValid()) {
        selection.select(bottomRight, bottomRight);
    }
    return selection;
}

// rect is in viewport coordinates and is shifted to contents. A 1 x 1 rect selects the pressed
// entry if it is enabled. In drag-selecting state, every entry the rectangle meets is selected.
// Otherwise the entries at the two corners must both be enabled, and the range between them is
// selected.
void ResultListView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
    if (selectionModel() == nullptr) {
        return;
    }
    const auto enabled = [this](const QModelIndex& index) {
        return (model()->flags(index) & Qt::ItemIsEnabled) != 0;
    };
    const QPoint offset(horizontalOffset(), verticalOffset());
    QItemSelection selection;
    if (rect.width() == 1 && rect.height() == 1) {
        // A press selects the entry under it.
        const QList<QModelIndex> met = entriesMeeting(rect.translated(offset));
        const QModelIndex pressed = met.isEmpty() ? QModelIndex() : met.last();
        if (pressed.isValid() && enabled(pressed)) {
            selection.select(pressed, pressed);
        }
    } else if (state() == DragSelectingState) {
        selection = selectionIn(rect.translated(offset));
    } else {
        QList<QModelIndex> met = entriesMeeting(QRect(rect.topLeft() + offset, QSize(1, 1)));
        const QModelIndex topLeft = met.isEmpty() ? QModelIndex() : met.last();
        met = entriesMeeting(QRect(rect.bottomRight() + offset, QSize(1, 1)));
        const QModelIndex bottomRight = met.isEmpty() ? QModelIndex() : met.last();
        if (topLeft.isValid() && bottomRight.isValid() && enabled(topLeft) &&
            enabled(bottomRight)) {
            // left and right are references to first and last, so the bounds set on them change
            // the rectangles selected below. With both at x 0, rows 2 and 6 of 16 pixels give
            // first 32 to 95 and last 96 to 111, which selects rows 2 to 6.
            QRect first = placeOf(topLeft);
            QRect last = placeOf(bottomRight);
            QRect middle;
            QRect& left = first;
            QRect& right = last;
            if (left.center().x() > right.center().x()) {
                std::swap(left, right);
            }
            const int contentsHeight = contentsSize().height();
            if (left.left() != right.left()) {
                if (isRightToLeft()) {
                    left.setTop(0);
                    right.setBottom(contentsHeight);
                } else {
                    left.setBottom(contentsHeight);
                    right.setTop(0);
                }
                middle.setTop(0);
                middle.setBottom(contentsHeight);
                middle.setLeft(left.right() + 1);
                middle.setRight(right.left() - 1);
            } else if (left.bottom() < right.top()) {
                left.setBottom(right.top() - 1);
            } else {
                right.setBottom(left.top() - 1);
            }
            selection.merge(selectionIn(first), QItemSelectionModel::Select);
            selection.merge(selectionIn(middle), QItemSelectionModel::Select);
            selection.merge(selectionIn(last), QItemSelectionModel::Select);
        }
    }
    // An empty selection still carries command to the selection model, so a Clear flag in it still
    // clears.
    selectionModel()->select(selection, command);
}

}  // namespace vorlin
