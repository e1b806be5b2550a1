#pragma once
// The About window `Form2`: the database's release date and program count (written into Label6
// and Label4 by start-up), the three built-in links and a legal notice. It is created hidden once,
// centred then, and afterwards only shown over its disabled owner (the main window) and hidden
// again.
#include <QWidget>

class QGroupBox;
class QLabel;
class QPushButton;

namespace vorlin {

class PictureBox;
struct Platform;

class AboutWindow : public QWidget {
    Q_OBJECT
  public:
    AboutWindow(Platform& platform, QWidget& owner);

    // The About command: disables the main window and shows this one; no modal loop.
    void showOverMainWindow();
    // "OK": hides this window, enables the main window and brings it to the front.
    void closeToMainWindow();

    // Controls, by their names.
    PictureBox* Picture2;
    QGroupBox* Frame2;
    QLabel* Label1;  // home page link
    QLabel* Label3;  // e-mail link
    QLabel* Label2;  // developer link
    PictureBox* Picture3;
    QLabel* Label6;  // "Database Release Date: " + the date start-up appends
    QLabel* Label4;  // "Spy Programs Supported:" + the count start-up appends
    QLabel* Label11;
    QPushButton* Command1;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void buildControls();

    Platform& platform_;
    // The window it is shown over: disabled while this one is up.
    QWidget& owner_;
    bool releaseEndsDoubleClick_ = false;
};

}  // namespace vorlin
