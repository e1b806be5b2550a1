#pragma once
#include <QMainWindow>

#include "help_document.h"

class QTextBrowser;
class QUrl;

namespace winhelp {

// The help viewer's window: one text browser showing a help file. Links within the file
// scroll to their heading; other links open in the desktop's browser or mail program.
class HelpWindow : public QMainWindow {
    Q_OBJECT
  public:
    explicit HelpWindow(QWidget* parent = nullptr);

    // Shows `source`; the window title becomes the first heading, or "Vorlin Help".
    // `folder` is where pictures named in the file are looked up.
    void showHelp(const HelpSource& source, const QString& folder = {});

    QTextBrowser* browser() const { return browser_; }

  private:
    void followLink(const QUrl& url);

    QTextBrowser* browser_;
};

}  // namespace winhelp
