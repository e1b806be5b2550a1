// The results lists' own view against Qt's list view with the same entries, sizes and font: after
// every step (entries added in batches or by the hundred thousand, scrolling, clicks, keys, the
// wheel, entries removed, inserted, changed, the list emptied or resized) both show the same
// picture and answer the same geometry, scroll bars, current entry and selection.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QListWidget>
#include <QScrollBar>
#include <QWheelEvent>
#include <QtTest/QTest>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/PathListItems.h"
#include "app/ResultListSizes.h"
#include "kit/ClassicLook.h"

namespace vorlin::testing {
namespace {

// Puts the results list built by makeResultList and a plain QListWidget side by side in one
// window, with equal font and fixed size; every comparison sets them against each other.
class ResultListViewTest : public ::testing::Test {
  protected:
    ResultListViewTest() {
        auto* layout = new QHBoxLayout(&window_);
        view_ = makeResultList(&window_);
        reference_ = new QListWidget(&window_);
        measureEntriesOnce(reference_);
        for (QListWidget* list : lists()) {
            list->setFont(msSerif(6.75));
            list->setFixedSize(240, 48);
            layout->addWidget(list);
        }
        window_.show();
        // Lets the layout and the first show finish before the first comparison.
        QApplication::processEvents();
    }

    std::vector<QListWidget*> lists() const { return {view_, reference_}; }

    // Every step is done to both lists.
    void both(const std::function<void(QListWidget*)>& step) {
        for (QListWidget* list : lists()) {
            step(list);
        }
        QApplication::processEvents();
    }

    // Each list numbers its new entries from its own count, so indices continue across calls. For
    // example, after the three short entries, append(37, path) asks for path(3) through path(39).
    void append(int count, const std::function<std::string(int)>& text) {
        for (QListWidget* list : lists()) {
            const int start = list->count();
            for (int i = 0; i < count; ++i) {
                appendEntry(list, text(start + i));
            }
        }
        QApplication::processEvents();
    }

    // Gathers every answer that is compared into one text: the count, current row, selection,
    // viewport size, both scroll bars, the rectangles of sample rows and a hit-test grid. The
    // sample rows may repeat or fall outside the list (n, or -1 when nothing is current); both
    // lists must answer those alike too.
    static std::string described(QListWidget* list) {
        std::ostringstream out;
        const auto bar = [&out](const char* name, const QScrollBar* b) {
            out << name << " " << b->minimum() << ".." << b->maximum() << "=" << b->value()
                << " page " << b->pageStep() << " step " << b->singleStep() << " shown "
                << b->isVisible() << "\n";
        };
        out << "count " << list->count() << " current " << list->currentRow() << " selected";
        for (const QListWidgetItem* item : list->selectedItems()) {
            out << " " << list->row(item);
        }
        out << "\nviewport " << list->viewport()->width() << "x" << list->viewport()->height()
            << "\n";
        bar("down", list->verticalScrollBar());
        bar("across", list->horizontalScrollBar());
        const int n = list->count();
        for (int row : {0, 1, 2, list->currentRow(), n / 2, n - 2, n - 1, n}) {
            const QRect r = list->visualRect(list->model()->index(row, 0));
            out << "row " << row << " at " << r.x() << "," << r.y() << " " << r.width() << "x"
                << r.height() << "\n";
        }
        out << "under";
        // x = 400 lies past the 240-pixel width, and y runs from 2 pixels above the viewport to 2
        // below it in steps of 3. Each spot records the row hit there, or -1 for none.
        for (int x : {2, 200, 400}) {
            for (int y = -2; y <= list->viewport()->height() + 2; y += 3) {
                const QModelIndex index = list->indexAt(QPoint(x, y));
                out << " " << (index.isValid() ? index.row() : -1);
            }
        }
        return out.str();
    }

    static QImage picture(QListWidget* list) {
        // Focus is given first so that both pictures are drawn in the same focused state.
        list->setFocus();
        QApplication::processEvents();
        return list->grab().toImage();
    }

    void expectAlike(const std::string& step) {
        SCOPED_TRACE(step);
        EXPECT_EQ(described(view_), described(reference_));
        // QImage equality compares the pixels, so any difference in painting fails here.
        EXPECT_TRUE(picture(view_) == picture(reference_));
    }

    QWidget window_;
    QListWidget* view_;
    QListWidget* reference_;
};

// Indices 41, 138, 235, … (every 97th, from 41) get a long path that makes them the widest
// entries; all others are short and cycle through seven folders.
std::string path(int i) {
    if (i % 97 == 41) {
        return "c:\\program files\\a rather long folder name\\and another one below it\\f" +
               std::to_string(i) + ".exe";
    }
    return "c:\\dir" + std::to_string(i % 7) + "\\f" + std::to_string(i) + ".exe";
}

TEST_F(ResultListViewTest, ShowsAndAnswersAsQtsListViewAtEveryStep) {
    expectAlike("empty");
    append(3, [](int i) { return "c:\\f" + std::to_string(i) + ".exe"; });
    expectAlike("three short entries");
    for (int batch = 0; batch < 8; ++batch) {
        append(37, path);
        expectAlike("batch " + std::to_string(batch));
    }
    both([](QListWidget* l) { l->scrollToBottom(); });
    expectAlike("scrolled to the bottom");
    both([](QListWidget* l) {
        l->horizontalScrollBar()->setValue(l->horizontalScrollBar()->maximum());
    });
    expectAlike("scrolled across");
    both([](QListWidget* l) { l->horizontalScrollBar()->setValue(0); });
    both([](QListWidget* l) {
        const int height = l->visualRect(l->model()->index(0, 0)).height();
        // A point 2 pixels below the first row's height falls inside the second row.
        QTest::mouseClick(l->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, height + 2));
    });
    expectAlike("clicked");
    const std::pair<Qt::Key, const char*> keys[] = {
        {Qt::Key_Down, "down"},          {Qt::Key_PageDown, "page down"},
        {Qt::Key_PageDown, "page down"}, {Qt::Key_End, "end"},
        {Qt::Key_PageUp, "page up"},     {Qt::Key_Up, "up"},
        {Qt::Key_Right, "right"},        {Qt::Key_Left, "left"},
        {Qt::Key_Home, "home"},          {Qt::Key_PageUp, "page up"}};
    for (const auto& [key, name] : keys) {
        both([key](QListWidget* l) { QTest::keyClick(l, key); });
        expectAlike(name);
    }
    // One wheel notch is 120: two notches down, one up, then one notch sideways.
    for (const QPoint delta : {QPoint(0, -240), QPoint(0, 120), QPoint(-120, 0)}) {
        both([delta](QListWidget* l) {
            const QPoint at(10, 10);
            QWheelEvent wheel(at, l->viewport()->mapToGlobal(at), QPoint(), delta, Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(l->viewport(), &wheel);
        });
        expectAlike("wheel");
    }
    const QAbstractItemView::ScrollHint hints[] = {
        QAbstractItemView::PositionAtCenter, QAbstractItemView::PositionAtBottom,
        QAbstractItemView::PositionAtTop, QAbstractItemView::EnsureVisible};
    for (const QAbstractItemView::ScrollHint hint : hints) {
        // The list holds 3 + 8 × 37 = 299 entries, so 295 lies near the end, where the top and
        // centre hints cannot place it as asked.
        for (int row : {0, 1, 150, 295, 80}) {
            both([=](QListWidget* l) { l->scrollTo(l->model()->index(row, 0), hint); });
            expectAlike("scrolled to " + std::to_string(row) + " by hint " + std::to_string(hint));
        }
    }
    both([](QListWidget* l) {
        // The viewport's last pixel row picks whichever entry is partly shown there.
        QTest::mouseClick(l->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(5, l->viewport()->height() - 1));
    });
    expectAlike("clicked at the bottom edge");
    // takeItem hands the item over to the caller, so it is deleted here.
    both([](QListWidget* l) { delete l->takeItem(l->currentRow()); });
    expectAlike("current entry taken");
    both([](QListWidget* l) {
        delete l->takeItem(0);
        delete l->takeItem(l->count() - 1);
    });
    expectAlike("first and last taken");
    both([](QListWidget* l) { delete l->takeItem(40); });
    expectAlike("the widest taken");
    both([](QListWidget* l) { l->insertItem(5, "c:\\inserted\\in the middle of the list.exe"); });
    expectAlike("inserted in the middle");
    both([](QListWidget* l) { l->item(3)->setText(l->item(3)->text() + " and a longer end"); });
    expectAlike("text changed");
    // Growing and then shrinking the lists makes their scroll bars change range and may show or
    // hide them.
    both([](QListWidget* l) { l->setFixedSize(300, 90); });
    expectAlike("made larger");
    both([](QListWidget* l) { l->setFixedSize(120, 30); });
    expectAlike("made smaller");
    both([](QListWidget* l) { l->clear(); });
    expectAlike("emptied");
    // After clear() the count starts again at zero, so these entries are path(0) and path(1).
    append(2, path);
    expectAlike("two after emptying");
}

TEST_F(ResultListViewTest, AHundredThousandEntriesScrollToTheLastAndShowIt) {
    append(100000, path);
    expectAlike("a hundred thousand entries");
    both([](QListWidget* l) { l->scrollToBottom(); });
    expectAlike("scrolled to the bottom");
    // After scrolling to the bottom, the last of the 100000 rows must lie wholly inside the
    // viewport, and a hit test at its centre must find it.
    const QRect last = view_->visualRect(view_->model()->index(99999, 0));
    EXPECT_GE(last.top(), 0);
    EXPECT_LE(last.bottom(), view_->viewport()->rect().bottom());
    EXPECT_EQ(view_->indexAt(QPoint(2, last.center().y())).row(), 99999);
    // End moves the current entry to the last row, 99999.
    both([](QListWidget* l) { QTest::keyClick(l, Qt::Key_End); });
    expectAlike("end");
    EXPECT_EQ(view_->currentRow(), 99999);
}

}  // namespace
}  // namespace vorlin::testing
