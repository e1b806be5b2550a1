#pragma once
#include <QObject>

class QListWidget;

namespace vorlin {

// The Click of a list box as the program knows it: a mouse click on an entry, or a selection
// made with the keyboard. A mouse press that selects an entry is reported once, by its click.
class ListClicks : public QObject {
    Q_OBJECT
  public:
    explicit ListClicks(QListWidget* list);

  signals:
    void Click();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void selectionChanged();

    QListWidget* list_;
    bool mouseDown_ = false;
};

}  // namespace vorlin
