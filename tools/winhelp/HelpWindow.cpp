#include "HelpWindow.h"

#include <QDesktopServices>
#include <QTextBrowser>
#include <QTextCursor>
#include <QUrl>

namespace winhelp {

namespace {
constexpr int kWidth = 640;
constexpr int kHeight = 560;
}  // namespace

HelpWindow::HelpWindow(QWidget* parent) : QMainWindow(parent), browser_(new QTextBrowser(this)) {
    browser_->setObjectName(QStringLiteral("helpText"));
    // Links are handled here: a link within the file scrolls to its heading, which the browser
    // would not do for a document set directly rather than loaded from a source URL.
    browser_->setOpenLinks(false);
    connect(browser_, &QTextBrowser::anchorClicked, this, &HelpWindow::followLink);
    setCentralWidget(browser_);
    setWindowTitle(kDefaultTitle);
    resize(kWidth, kHeight);
}

void HelpWindow::showHelp(const HelpSource& source, const QString& folder) {
    if (!folder.isEmpty()) {
        browser_->setSearchPaths({folder});
    }
    renderHelp(*browser_->document(), source);
    // Filling the document directly leaves the browser's cursor, and so the view, at its end.
    browser_->moveCursor(QTextCursor::Start);
    setWindowTitle(helpTitle(*browser_->document()));
}

void HelpWindow::followLink(const QUrl& url) {
    if (url.isRelative() && url.path().isEmpty() && url.hasFragment()) {
        browser_->scrollToAnchor(url.fragment());
        return;
    }
    QDesktopServices::openUrl(url);
}

}  // namespace winhelp
