#pragma once
// The splash window `Form3` ("Working..."): the busy window of start-up and of every rebuild of
// the scan list. It is created hidden with the program; its Load step runs at its first showing,
// and afterwards it is only hidden and shown again.
//
// Activation: Qt's WindowActivate and WindowDeactivate events run the Activate and Deactivate
// steps, and hiding the window runs Deactivate as well, since a window that never became active
// (as under the offscreen platform) is not deactivated by Qt when it hides. The steps are public
// so that tests can run them where no window system activates anything.
#include <QWidget>
#include <array>
#include <functional>
#include <string_view>

class QGroupBox;
class QLabel;
class QTimer;

namespace vorlin {

class PictureBox;
struct BusyFrame;

// Loads a sponsor's picture and link into a banner box (the sponsor banners' LoadSponsorBanner).
using BannerLoad = std::function<void(std::string_view baseName, QLabel* box)>;

class SplashWindow : public QWidget {
    Q_OBJECT
  public:
    SplashWindow(BusyFrame& frame, BannerLoad loadBanner, QWidget* parent = nullptr);

    // Show: makes the window visible, modeless; the first time, the window is created first
    // (its Timer1 switched on and its Load step run).
    void showSplash();
    bool loaded() const { return loaded_; }

    // The window's own steps.
    void Load();
    void Activate();
    void Deactivate();

    // Controls, by their names.
    QGroupBox* Frame1;
    PictureBox* Picture4;
    QLabel* Label1;
    std::array<QWidget*, 4> Shape5;  // the dark segments, left to right
    QWidget* Shape1;                 // the lit segments, each over the dark one at its place
    QWidget* Shape2;
    QWidget* Shape3;
    QWidget* Shape4;
    PictureBox* Picture3;
    QTimer* Timer1;

  protected:
    bool event(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void buildControls();

    BusyFrame& frame_;
    BannerLoad loadBanner_;
    bool loaded_ = false;
};

}  // namespace vorlin
