/*
 * Builds the help viewer: a contents tree and a text browser side by side in a splitter, a find
 * bar beneath them, and toolbar actions above. showHelp renders a source into the browser's
 * document, sets the heading face, clears history and rebuilds the tree from the document's
 * heading blocks. Each tree item carries an anchor made by headingAnchor; clicking the item or an
 * in-file link reaches goToAnchor. Back and Forward are two stacks of vertical scroll bar values:
 * goToAnchor pushes the current value and empties Forward, goBack and goForward move one value
 * between the stacks, and every change ends with updateHistoryActions. A search that succeeds
 * selects the tree entry of the topic it lands in.
 */
#include "help_window.h"

#include <QAction>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QToolBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <algorithm>
#include "kit/ClassicLook.h"

namespace winhelp {

namespace {
// The first window size in pixels; kWidth also sets the browser's share of the first splitter
// sizes.
constexpr int kWidth = 760;
constexpr int kHeight = 560;
// The contents panel's starting width, and the least width fitContentsWidth gives it unless the
// window share is smaller still.
constexpr int kContentsWidth = 200;
// Passed to msSansSerif only to learn the bold face's family; setHeadingFace applies the family
// alone, not this size.
constexpr double kBaseHeadingPoints = 8.25;
// The contents panel widens for long titles up to this share of the window; a title longer than
// that scrolls sideways rather than being cut.
constexpr double kMostContentsShare = 0.45;
// Item data role holding a heading's anchor, read by the click handlers and by
// selectTopicAtCursor.
constexpr int kAnchorRole = Qt::UserRole;

// The platform's standard keys may repeat the ones given beside them; an action holding the same
// key twice is ambiguous and would not fire, so each key is kept once.
QList<QKeySequence> uniqueKeys(const QList<QKeySequence>& keys) {
    // Empty sequences are dropped as well, and the first occurrence keeps its place, so explicit
    // keys stay ahead of the platform's.
    QList<QKeySequence> unique;
    for (const QKeySequence& key : keys) {
        if (!key.isEmpty() && !unique.contains(key)) {
            unique.append(key);
        }
    }
    return unique;
}

// Appends the platform's bindings for `standard` after the given keys; a platform with no binding
// adds nothing.
QList<QKeySequence> operator+(QList<QKeySequence> keys, QKeySequence::StandardKey standard) {
    return keys + QKeySequence::keyBindings(standard);
}

// The object name is how fillContents finds the Contents action again with findChild.
QAction* toolAction(QToolBar* bar, const QString& text, const QString& name,
                    const QList<QKeySequence>& keys) {
    QAction* action = bar->addAction(text);
    action->setObjectName(name);
    action->setShortcuts(uniqueKeys(keys));
    return action;
}
}  // namespace

HelpWindow::HelpWindow(QWidget* parent, LinkOpener opener)
    : QMainWindow(parent),
      browser_(new QTextBrowser),
      contents_(new QTreeWidget),
      splitter_(new QSplitter),
      findBar_(new QWidget),
      findEdit_(new QLineEdit),
      findStatus_(new QLabel),
      opener_(opener ? std::move(opener)
                     : [](const QUrl& url) { QDesktopServices::openUrl(url); }) {
    browser_->setObjectName(QStringLiteral("helpText"));
    // Links are handled here: a link within the file scrolls to its heading, which the browser
    // would not do for a document set directly rather than loaded from a source URL.
    browser_->setOpenLinks(false);
    connect(browser_, &QTextBrowser::anchorClicked, this, &HelpWindow::followLink);

    contents_->setObjectName(QStringLiteral("contentsList"));
    contents_->setHeaderHidden(true);
    contents_->setTextElideMode(Qt::ElideNone);
    contents_->header()->setStretchLastSection(false);
    contents_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    // Activation (keyboard or double click) and a single click both jump to the item's heading.
    connect(contents_, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* item) { goToAnchor(item->data(0, kAnchorRole).toString()); });
    connect(contents_, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { goToAnchor(item->data(0, kAnchorRole).toString()); });

    // The find bar, under the text; Enter finds the next place, Shift+Enter the one before.
    findBar_->setObjectName(QStringLiteral("findBar"));
    findEdit_->setObjectName(QStringLiteral("findText"));
    findStatus_->setObjectName(QStringLiteral("findStatus"));
    auto* nextButton = new QPushButton(tr("&Next"));
    nextButton->setObjectName(QStringLiteral("findNextButton"));
    auto* previousButton = new QPushButton(tr("&Previous"));
    previousButton->setObjectName(QStringLiteral("findPreviousButton"));
    auto* findLayout = new QHBoxLayout(findBar_);
    findLayout->setContentsMargins(4, 2, 4, 2);
    findLayout->addWidget(new QLabel(tr("Find:")));
    findLayout->addWidget(findEdit_, 1);
    findLayout->addWidget(nextButton);
    findLayout->addWidget(previousButton);
    // The status is as wide as the word it shows: measured before the window is shown, an empty
    // label in the classic bitmap face would claim most of the bar.
    findStatus_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    findLayout->addWidget(findStatus_);
    // Hidden until showFindBar; keyPressEvent hides it again on Esc.
    findBar_->hide();
    connect(nextButton, &QPushButton::clicked, this, [this] { findNext(false); });
    connect(previousButton, &QPushButton::clicked, this, [this] { findNext(true); });
    // returnPressed carries no modifiers, so Shift is read from the application's state at that
    // moment.
    connect(findEdit_, &QLineEdit::returnPressed, this,
            [this] { findNext(QGuiApplication::keyboardModifiers() & Qt::ShiftModifier); });

    splitter_->addWidget(contents_);
    splitter_->addWidget(browser_);
    // Only the browser stretches, so a wider window widens the text and leaves the contents panel
    // as it is.
    splitter_->setStretchFactor(1, 1);
    // Provisional; fitContentsWidth replaces these sizes once headings are known.
    splitter_->setSizes({kContentsWidth, kWidth - kContentsWidth});
    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(splitter_, 1);
    layout->addWidget(findBar_);
    setCentralWidget(central);

    QToolBar* bar = addToolBar(tr("Help"));
    bar->setObjectName(QStringLiteral("helpToolBar"));
    bar->setMovable(false);
    QAction* contentsAction = toolAction(bar, tr("Contents"), QStringLiteral("contentsAction"), {});
    contentsAction->setCheckable(true);
    contentsAction->setChecked(true);
    // fillContents also reads this checked state, so hiding the panel by hand survives loading
    // another file.
    connect(contentsAction, &QAction::toggled, contents_, &QWidget::setVisible);
    backAction_ =
        toolAction(bar, tr("Back"), QStringLiteral("backAction"),
                   QList<QKeySequence>{QKeySequence(Qt::ALT | Qt::Key_Left)} + QKeySequence::Back);
    connect(backAction_, &QAction::triggered, this, &HelpWindow::goBack);
    forwardAction_ = toolAction(
        bar, tr("Forward"), QStringLiteral("forwardAction"),
        QList<QKeySequence>{QKeySequence(Qt::ALT | Qt::Key_Right)} + QKeySequence::Forward);
    connect(forwardAction_, &QAction::triggered, this, &HelpWindow::goForward);
    QAction* findAction =
        toolAction(bar, tr("Find"), QStringLiteral("findAction"), {QKeySequence::Find});
    connect(findAction, &QAction::triggered, this, &HelpWindow::showFindBar);
    // Added to the window rather than the toolbar: the shortcuts work without a button of their
    // own.
    QAction* findAgain = new QAction(this);
    findAgain->setShortcuts(QKeySequence::FindNext);
    connect(findAgain, &QAction::triggered, this, [this] { findNext(false); });
    QAction* findBack = new QAction(this);
    findBack->setShortcuts(QKeySequence::FindPrevious);
    connect(findBack, &QAction::triggered, this, [this] { findNext(true); });
    addAction(findAgain);
    addAction(findBack);
    QAction* zoomIn = toolAction(
        bar, tr("Larger"), QStringLiteral("zoomInAction"),
        QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_Equal)} + QKeySequence::ZoomIn);
    connect(zoomIn, &QAction::triggered, browser_, [this] { browser_->zoomIn(1); });
    QAction* zoomOut =
        toolAction(bar, tr("Smaller"), QStringLiteral("zoomOutAction"), {QKeySequence::ZoomOut});
    connect(zoomOut, &QAction::triggered, browser_, [this] { browser_->zoomOut(1); });
    QAction* closeAction = new QAction(this);
    closeAction->setObjectName(QStringLiteral("closeAction"));
    closeAction->setShortcuts(
        uniqueKeys(QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_W)} + QKeySequence::Close));
    connect(closeAction, &QAction::triggered, this, &QWidget::close);
    addAction(closeAction);

    // Both history stacks are empty here, so Back and Forward start disabled; this needs both
    // actions made first.
    updateHistoryActions();
    setWindowTitle(kDefaultTitle);
    resize(kWidth, kHeight);
}

void HelpWindow::showHelp(const HelpSource& source, const QString& folder) {
    // An empty folder keeps whatever search paths the browser already had.
    if (!folder.isEmpty()) {
        browser_->setSearchPaths({folder});
    }
    renderHelp(*browser_->document(), source);
    // Must follow renderHelp, since it walks the heading blocks the render produced.
    setHeadingFace();
    // Filling the document directly leaves the browser's cursor, and so the view, at its end.
    browser_->moveCursor(QTextCursor::Start);
    setWindowTitle(helpTitle(*browser_->document()));
    // Saved positions belong to the previous document and would mean nothing in the new one.
    backPositions_.clear();
    forwardPositions_.clear();
    updateHistoryActions();
    fillContents();
}

// The headings as a tree: each heading under the nearest heading of a higher level before it.
void HelpWindow::fillContents() {
    contents_->clear();
    // Open ancestors by level. For levels 1, 2, 3, 2, the fourth heading pops 3 and 2 and becomes
    // a child of the level-1 item.
    std::vector<std::pair<int, QTreeWidgetItem*>> open;  // level and item, outermost first
    for (QTextBlock block = browser_->document()->begin(); block.isValid(); block = block.next()) {
        const int level = block.blockFormat().headingLevel();
        // Blank headings get no entry, matching selectTopicAtCursor, which skips them too.
        if (level == 0 || block.text().trimmed().isEmpty()) {
            continue;
        }
        while (!open.empty() && open.back().first >= level) {
            open.pop_back();
        }
        auto* item =
            open.empty() ? new QTreeWidgetItem(contents_) : new QTreeWidgetItem(open.back().second);
        item->setText(0, block.text().trimmed());
        // The anchor comes from the untrimmed text, as in selectTopicAtCursor, so the two always
        // compare equal.
        item->setData(0, kAnchorRole, headingAnchor(block.text()));
        open.emplace_back(level, item);
    }
    contents_->expandAll();
    // Hidden when the file has no headings, even if the Contents toggle is on.
    contents_->setVisible(contents_->topLevelItemCount() > 0 &&
                          findChild<QAction*>(QStringLiteral("contentsAction"))->isChecked());
    fitContentsWidth();
}

void HelpWindow::setHeadingFace() {
    // The classic bitmap face has one weight and a few sizes: the headings, bold and larger by the
    // document's own measure, take the kit's bold face, which scales (and zooms with the text).
    QTextCharFormat heading;
    // Only the family is merged, so each heading keeps the size and weight the render gave it.
    heading.setFontFamilies({vorlin::msSansSerif(kBaseHeadingPoints, true).family()});
    for (QTextBlock block = browser_->document()->begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() > 0) {
            QTextCursor cursor(block);
            // Selects the whole block so the merge reaches every character of the heading.
            cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            cursor.mergeCharFormat(heading);
        }
    }
}

void HelpWindow::fitContentsWidth() {
    contents_->resizeColumnToContents(0);
    // Column, frame on both sides and room for a vertical scroll bar. For a 300-pixel title with a
    // 1-pixel frame and a 16-pixel bar, needed is 318.
    const int needed = contents_->header()->sectionSize(0) + 2 * contents_->frameWidth() +
                       contents_->verticalScrollBar()->sizeHint().width();
    // Before layout the splitter may be no wider than its handle, so the window's width stands in.
    const int total = splitter_->width() > splitter_->handleWidth() ? splitter_->width() : width();
    const int widest = static_cast<int>(total * kMostContentsShare);
    // With total 760, widest is 342 and 318 is kept. With total 400, widest is 180, the lower
    // bound drops to 180 as well, and the panel gets 180.
    const int chosen = std::clamp(needed, std::min(kContentsWidth, widest), widest);
    // The browser takes the rest, never less than one pixel.
    splitter_->setSizes({chosen, std::max(total - chosen - splitter_->handleWidth(), 1)});
}

void HelpWindow::selectTopicAtCursor() {
    // The nearest heading at or above the cursor names the topic.
    QTextBlock block = browser_->textCursor().block();
    while (block.isValid() &&
           (block.blockFormat().headingLevel() == 0 || block.text().trimmed().isEmpty())) {
        block = block.previous();
    }
    if (!block.isValid()) {
        return;
    }
    // With duplicate headings, the first matching tree entry is chosen.
    const QString anchor = headingAnchor(block.text());
    for (QTreeWidgetItemIterator it(contents_); *it != nullptr; ++it) {
        if ((*it)->data(0, kAnchorRole).toString() == anchor) {
            contents_->setCurrentItem(*it);
            contents_->scrollToItem(*it);
            return;
        }
    }
}

void HelpWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // Runs once, on the first resize after headings exist, when the laid-out width is real; later
    // files refit through fillContents.
    if (!contentsFitted_ && contents_->topLevelItemCount() > 0) {
        contentsFitted_ = true;
        fitContentsWidth();
    }
}

void HelpWindow::goToAnchor(const QString& anchor) {
    // Saved before scrolling. A new jump empties Forward, as in a browser.
    backPositions_.push_back(browser_->verticalScrollBar()->value());
    forwardPositions_.clear();
    browser_->scrollToAnchor(anchor);
    updateHistoryActions();
}

void HelpWindow::goBack() {
    if (backPositions_.empty()) {
        return;
    }
    // The current position goes onto Forward, so goForward can return to it.
    forwardPositions_.push_back(browser_->verticalScrollBar()->value());
    browser_->verticalScrollBar()->setValue(backPositions_.back());
    backPositions_.pop_back();
    updateHistoryActions();
}

void HelpWindow::goForward() {
    if (forwardPositions_.empty()) {
        return;
    }
    backPositions_.push_back(browser_->verticalScrollBar()->value());
    browser_->verticalScrollBar()->setValue(forwardPositions_.back());
    forwardPositions_.pop_back();
    updateHistoryActions();
}

void HelpWindow::updateHistoryActions() {
    backAction_->setEnabled(!backPositions_.empty());
    forwardAction_->setEnabled(!forwardPositions_.empty());
}

void HelpWindow::showFindBar() {
    findBar_->show();
    findEdit_->setFocus();
    findEdit_->selectAll();
}

bool HelpWindow::findNext(bool backward) {
    const QString text = findEdit_->text();
    // A stale "Not found" is cleared at the start of every search.
    findStatus_->clear();
    if (text.isEmpty()) {
        return false;
    }
    const QTextDocument::FindFlags flags =
        backward ? QTextDocument::FindBackward : QTextDocument::FindFlags();
    // The browser searches from its cursor, so after a match the next search starts past it.
    if (browser_->find(text, flags)) {
        selectTopicAtCursor();
        return true;
    }
    // Once more from the other end.
    const QTextCursor before = browser_->textCursor();
    browser_->moveCursor(backward ? QTextCursor::End : QTextCursor::Start);
    if (browser_->find(text, flags)) {
        selectTopicAtCursor();
        return true;
    }
    browser_->setTextCursor(before);
    findStatus_->setText(tr("Not found"));
    // The label's size policy is Ignored, so this minimum is what makes it wide enough for the
    // word.
    findStatus_->setMinimumWidth(findStatus_->fontMetrics().horizontalAdvance(findStatus_->text()) +
                                 findStatus_->fontMetrics().averageCharWidth());
    return false;
}

void HelpWindow::keyPressEvent(QKeyEvent* event) {
    // Esc closes the find bar when it is open, else the window.
    if (event->key() == Qt::Key_Escape) {
        if (findBar_->isVisible()) {
            findBar_->hide();
            browser_->setFocus();
        } else {
            close();
        }
        return;
    }
    // Keys other than Esc keep their normal handling, including shortcuts.
    QMainWindow::keyPressEvent(event);
}

void HelpWindow::followLink(const QUrl& url) {
    // Only a bare fragment such as "#intro" stays inside the file; a path with a fragment still
    // goes to the opener.
    if (url.isRelative() && url.path().isEmpty() && url.hasFragment()) {
        goToAnchor(url.fragment());
        return;
    }
    opener_(url);
}

}  // namespace winhelp
