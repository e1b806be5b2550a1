#pragma once
// The sponsor banners: pictures and links read from the program folder at run time, the main
// window's banner rotated every 15 seconds among five slots, and the link of the sponsor read last
// kept in SponsorLink for the banner clicks and the Visit Current Sponsor command.
#include <QObject>
#include <string>
#include <string_view>

class QAction;
class QLabel;
class QTimer;

namespace vorlin {

class PictureBox;
struct Platform;

class SponsorBanners : public QObject {
    Q_OBJECT
  public:
    explicit SponsorBanners(Platform& platform, QObject* parent = nullptr);

    // Shows "<base>.bmp" in `box` and reads the first line of "<base>.txt" into SponsorLink. Each
    // of the two is attempted by itself; a missing or unreadable file leaves what was there.
    void LoadSponsorBanner(std::string_view baseName, QLabel* box);
    // One tick of the rotation timer: a random slot 1 to 5 loaded into `box`.
    void rotate(QLabel* box);
    // Hands the current SponsorLink to the system's opener.
    void OpenSponsorLink();

    // Rotates `banner` on each tick of `rotationTimer`, which it starts, and opens the current
    // link on a click of the banner or of `visitCommand` (the main window's Visit Current
    // Sponsor).
    void attach(PictureBox* banner, QTimer* rotationTimer, QAction* visitCommand);
    // Connects the splash window's banner click.
    void attachSplash(PictureBox* picture3);

    // The link of the sponsor read last, whichever banner it belongs to.
    std::string SponsorLink;

  private:
    Platform& platform_;
};

}  // namespace vorlin
