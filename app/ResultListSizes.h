#pragma once
// The results lists grow by thousands of entries during a search. A list view that measures
// every entry again at each layout spends the search's time in text layout, more for each entry
// added. These lists therefore give every entry one size: the height of one line and the width of
// the widest entry, each entry measured once, so that the list scrolls as far as its longest
// text, as a list of entries measured one by one would.
#include <QFont>
#include <QHash>
#include <QSize>
#include <QStyledItemDelegate>

class QListWidget;
class QWidget;

namespace vorlin {

class WidestEntrySize : public QStyledItemDelegate {
    Q_OBJECT
  public:
    explicit WidestEntrySize(QObject* parent = nullptr);

    // The uniform size: measures the entries not yet measured, at most once per distinct text.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Forgets what it measured; the next layout measures every entry again.
    void forget();
    // Entries put in at `first`: those before the end move measured ones along.
    void entriesInserted(int first);

  private:
    void clearMeasures() const;

    mutable QFont font_;
    mutable int measuredRows_ = 0;
    mutable QSize widest_;
    mutable QHash<QString, QSize> sizeOfText_;
};

// Gives every entry of `list` one size, from a WidestEntrySize that follows the list's model
// (entries removed or the list emptied make it measure again).
void measureEntriesOnce(QListWidget* list);

// A new results list: a ResultListView whose entries are measured once.
QListWidget* makeResultList(QWidget* parent);

}  // namespace vorlin
