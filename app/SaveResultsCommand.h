#pragma once
// The File menu's Save Results: appends list3 and List2 to the report on the desktop.
#include <QObject>

namespace vorlin {

class MainWindow;
struct Platform;

class SaveResultsCommand : public QObject {
    Q_OBJECT
  public:
    SaveResultsCommand(Platform& platform, MainWindow& window, QObject* parent = nullptr);

    void Click();

  private:
    Platform& platform_;
    MainWindow& window_;
};

}  // namespace vorlin
