#pragma once
// The main window's Help menu (Manual, About) and its logo strip, which links to the home page.
#include <QObject>

namespace vorlin {

class AboutWindow;
class MainWindow;
struct Platform;

class HelpMenu : public QObject {
    Q_OBJECT
  public:
    HelpMenu(Platform& platform, MainWindow& mainWindow, AboutWindow& aboutWindow,
             QObject* parent = nullptr);
};

}  // namespace vorlin
