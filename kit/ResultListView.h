#pragma once
// The view of a results list. A search adds entries at every event pass, and QListView answers
// each addition by forgetting where every entry stands and placing all of them again, one by one,
// at the next pass: a search's cost grew with the square of its findings. The results lists hold
// entries of one size (ResultListSizes), so entry r stands at r times the entry height and nothing
// but that size needs keeping; this view keeps it, and adding entries costs only measuring them.
//
// Everything QListView computes from its placing is computed here from the row and the size, with
// QListView's own rules for this one arrangement: list mode, top to bottom, no wrapping, spacing
// or grid, static entries, uniform sizes, no hidden rows, left to right, scrolling by entries.
// Painting, hit tests, selection by point or rectangle, keyboard moves, scrolling to an entry and
// the scroll bars' ranges and steps come out as QListView's; the tests hold it to a plain list.
#include <QList>
#include <QListWidget>
#include <QPersistentModelIndex>
#include <QSize>

namespace vorlin {

class ResultListView : public QListWidget {
    Q_OBJECT
  public:
    explicit ResultListView(QWidget* parent = nullptr);

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;
    void doItemsLayout() override;
    void reset() override;
    void setRootIndex(const QModelIndex& index) override;

  protected:
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;

  private:
    QModelIndex entry(int row) const;
    // An entry's place in contents coordinates, as wide as the viewport at least; an invalid
    // rectangle for an index that is not an entry or not yet placed.
    QRect placeOf(const QModelIndex& index) const;
    QRect placeOfRow(int row) const;
    // A place as the viewport shows it.
    QRect shownPlace(const QRect& place) const;
    // The placed entries that meet `area` (contents coordinates), in row order.
    QList<QModelIndex> entriesMeeting(const QRect& area, bool placeFirst = true) const;
    QModelIndex closestEntry(const QRect& target, const QList<QModelIndex>& candidates) const;
    void removeCurrentAndDisabled(QList<QModelIndex>* entries, const QModelIndex& current) const;
    QItemSelection selectionIn(const QRect& area) const;
    int verticalScrollValueFor(int row, const QRect& rect, ScrollHint hint) const;
    void forgetPlaces();

    int placedRows_ = 0;        // rows placed by the last layout
    QSize entrySize_;           // every entry's size, from the delegate at the last layout
    bool onlyAppended_ = true;  // since the last layout, entries were only added at the end
    QPersistentModelIndex hover_;
};

}  // namespace vorlin
