#include "app/ListClicks.h"

#include <QEvent>
#include <QListWidget>

namespace vorlin {

ListClicks::ListClicks(QListWidget* list) : QObject(list), list_(list) {
    list->viewport()->installEventFilter(this);
    connect(list, &QListWidget::itemClicked, this, &ListClicks::Click);
    connect(list, &QListWidget::itemSelectionChanged, this, &ListClicks::selectionChanged);
}

bool ListClicks::eventFilter(QObject* /*watched*/, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            mouseDown_ = true;
            break;
        case QEvent::MouseButtonRelease:
            mouseDown_ = false;
            break;
        default:
            break;
    }
    return false;
}

void ListClicks::selectionChanged() {
    // A selection that the mouse made is reported by the click that ends it; one that went away
    // (the list emptied, the entry removed) is no click at all.
    if (mouseDown_ || list_->selectedItems().isEmpty()) {
        return;
    }
    emit Click();
}

}  // namespace vorlin
