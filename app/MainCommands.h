#pragma once
// The main window's own handlers: Search System, Scan Single File, Exit, the close request, the
// minimise guard and the clicks on the two results lists.
#include <QObject>

namespace vorlin {

class MainWindow;
class SearchController;
struct Platform;

class MainCommands : public QObject {
    Q_OBJECT
  public:
    MainCommands(Platform& platform, MainWindow& window, SearchController& search,
                 QObject* parent = nullptr);

    void SearchSystem();
    void ScanSingleFile();
    void ExitVorlin();
    void List2Click();
    void list3Click();

  protected:
    // The close request and the minimise guard arrive as events of the window.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void CloseRequest();
    void MinimiseGuard();

    Platform& platform_;
    MainWindow& window_;
    SearchController& search_;
};

}  // namespace vorlin
