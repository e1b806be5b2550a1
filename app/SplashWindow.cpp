#include "app/SplashWindow.h"

#include <QCloseEvent>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QTimer>

#include "app/BusyAnimation.h"
#include "kit/ClassicLook.h"
#include "kit/PictureBox.h"
#include "kit/Pointers.h"
#include "kit/QtText.h"
#include "kit/ScreenCentre.h"
#include "kit/Twips.h"

namespace vorlin {
namespace {

constexpr std::string_view kCaption = "Working...";
constexpr std::string_view kLookingForFiles = "Looking for files to scan...";
constexpr const char* kLogo = ":/images/splash_logo.png";
constexpr std::string_view kSponsorBaseName = "sbanner";

// Client area in twips.
constexpr int kClientWidth = 5175;
constexpr int kClientHeight = 3855;
constexpr int kAnimationInterval = 250;  // ms

// The bar's four segments, left edges in twips inside Frame1; all at the same top and size.
constexpr std::array<int, 4> kSegmentLefts = {120, 1320, 2520, 3720};
constexpr int kSegmentTop = 2160;
constexpr int kSegmentWidth = 1095;
constexpr int kSegmentHeight = 255;

const QColor kWhite = rgb(255, 255, 255);
const QColor kNavy = rgb(0, 0, 128);
const QColor kBlue = rgb(0, 0, 255);
const QColor kLightGrey = rgb(224, 224, 224);

QWidget* segment(QWidget* parent, const QString& name, int index, const QColor& colour) {
    auto* shape = new QWidget(parent);
    shape->setObjectName(name);
    shape->setGeometry(twipsRect(kSegmentLefts[index], kSegmentTop, kSegmentWidth, kSegmentHeight));
    setBackground(shape, colour);
    return shape;
}

}  // namespace

SplashWindow::SplashWindow(BusyFrame& frame, BannerLoad loadBanner, QWidget* parent)
    : QWidget(parent), frame_(frame), loadBanner_(std::move(loadBanner)) {
    setObjectName("Form3");
    setWindowTitle(qtText(kCaption));
    // A fixed dialog border with a title bar only: no system menu, close, minimise or maximise.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(twipsSize(kClientWidth, kClientHeight));
    setWindowIcon(QIcon(":/images/icon.png"));
    setPointer(this, kPointerArrowHourglass);
    buildControls();

    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(kAnimationInterval);
}

void SplashWindow::buildControls() {
    Frame1 = new QGroupBox(this);
    Frame1->setObjectName("Frame1");
    Frame1->setGeometry(twipsRect(120, 120, 4935, 3615));

    Picture4 = new PictureBox(Frame1);
    Picture4->setObjectName("Picture4");
    Picture4->setGeometry(twipsRect(120, 240, 4665, 1590));
    setBackground(Picture4, kWhite);
    Picture4->setPixmap(QPixmap(kLogo));

    Label1 = new QLabel(qtText(kLookingForFiles), Frame1);
    Label1->setObjectName("Label1");
    Label1->setGeometry(twipsRect(120, 1800, 4695, 255));
    // The label is a little lower than a line of its font; set at its foot, the text loses only
    // the empty space above the capitals instead of the descenders.
    Label1->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    Label1->setFont(msSansSerif(12, true));
    setTextColour(Label1, Qt::black);

    // The dark segments first, so that each lit one, made later, is drawn above its dark one.
    for (int index = 0; index < 4; ++index) {
        Shape5[index] = segment(Frame1, QString("Shape5_%1").arg(index), index, kNavy);
    }
    Shape1 = segment(Frame1, "Shape1", 0, kBlue);
    Shape2 = segment(Frame1, "Shape2", 1, kBlue);
    Shape3 = segment(Frame1, "Shape3", 2, kBlue);
    Shape4 = segment(Frame1, "Shape4", 3, kBlue);
    for (QWidget* lit : {Shape1, Shape2, Shape3, Shape4}) {
        lit->hide();
    }

    Picture3 = new PictureBox(Frame1);
    Picture3->setObjectName("Picture3");
    Picture3->setGeometry(twipsRect(120, 2520, 4695, 975));
    setBackground(Picture3, kLightGrey);
    setPointer(Picture3, kPointerHand);
}

void SplashWindow::showSplash() {
    if (!loaded_) {
        loaded_ = true;
        Timer1->start();  // on from the window's creation
        Load();
    }
    show();
}

void SplashWindow::Load() {
    centreOnScreen(*this);
    frame_.FrameCounter = 0;
    if (loadBanner_) {
        loadBanner_(kSponsorBaseName, Picture3);
    }
}

void SplashWindow::Activate() {
    // Switching on a timer that runs already must not restart its interval.
    if (!Timer1->isActive()) {
        Timer1->start();
    }
    show();
}

void SplashWindow::Deactivate() {
    frame_.FrameCounter = 0;
    Timer1->stop();
}

bool SplashWindow::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate) {
        Activate();
    } else if (event->type() == QEvent::WindowDeactivate) {
        Deactivate();
    }
    return QWidget::event(event);
}

void SplashWindow::hideEvent(QHideEvent* event) {
    Deactivate();
    QWidget::hideEvent(event);
}

void SplashWindow::closeEvent(QCloseEvent* event) {
    // The window shows no close button; a close from the keyboard or the window manager must not
    // take the busy window away while the program works behind it.
    event->ignore();
}

}  // namespace vorlin
