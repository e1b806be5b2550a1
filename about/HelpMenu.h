#pragma once
// The main window's Help menu (Manual, About) and its logo strip, which links to the home page.
#include <QObject>

class QAction;

namespace vorlin {

class AboutWindow;
class PictureBox;
struct Platform;

// The main window's controls that the Help menu gives behaviour to.
struct HelpControls {
    QAction* manual;
    QAction* about;
    PictureBox* logoStrip;
};

class HelpMenu : public QObject {
    Q_OBJECT
  public:
    HelpMenu(Platform& platform, HelpControls controls, AboutWindow& aboutWindow,
             QObject* parent = nullptr);
};

}  // namespace vorlin
