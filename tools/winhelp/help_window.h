#pragma once
#include <QMainWindow>
#include <QUrl>
#include <functional>
#include <vector>

#include "help_document.h"

class QAction;
class QLabel;
class QLineEdit;
class QSplitter;
class QTextBrowser;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace winhelp {

// Hands a web or mail address to the desktop's opener.
using LinkOpener = std::function<void(const QUrl&)>;

// The help viewer's window: the help file in a text browser, its headings as a contents panel,
// Back and Forward over the jumps made inside the file, a find bar and zoom. Links within the
// file scroll to their heading; other links go to the opener.
class HelpWindow : public QMainWindow {
    Q_OBJECT
  public:
    // Without an opener, links go to QDesktopServices.
    explicit HelpWindow(QWidget* parent = nullptr, LinkOpener opener = {});

    // Shows `source`; the window title becomes the first heading, or "Vorlin Help".
    // `folder` is where pictures named in the file are looked up.
    void showHelp(const HelpSource& source, const QString& folder = {});

    QTextBrowser* browser() const { return browser_; }

    // Scrolls to a heading's anchor, remembering where the view was for Back.
    void goToAnchor(const QString& anchor);
    void goBack();
    void goForward();
    // Finds the next (or previous) place holding the find bar's text, wrapping at the end;
    // false when the text is nowhere in the file.
    bool findNext(bool backward = false);
    void showFindBar();

  private:
    void followLink(const QUrl& url);
    void fillContents();
    void setHeadingFace();
    // Makes the contents panel wide enough for its longest title, up to a share of the window.
    void fitContentsWidth();
    // Selects the contents entry of the topic that holds the browser's cursor.
    void selectTopicAtCursor();
    void updateHistoryActions();
    void keyPressEvent(QKeyEvent* event) override;
    // The first laid-out size fits the contents panel again (the window manager may change it).
    void resizeEvent(QResizeEvent* event) override;

    QTextBrowser* browser_;
    QTreeWidget* contents_;
    QSplitter* splitter_;
    QWidget* findBar_;
    QLineEdit* findEdit_;
    QLabel* findStatus_;
    QAction* backAction_;
    QAction* forwardAction_;
    LinkOpener opener_;
    bool contentsFitted_ = false;
    std::vector<int> backPositions_;  // scroll positions, the latest last
    std::vector<int> forwardPositions_;
};

}  // namespace winhelp
