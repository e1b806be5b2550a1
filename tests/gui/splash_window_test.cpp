// The splash window `Form3`: its layout, its Load step at the first showing only, and the
// Activate and Deactivate steps that switch its animation timer.
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/BusyAnimation.h"
#include "app/SplashWindow.h"
#include "kit/PictureBox.h"
#include "kit/Pointers.h"
#include "tests/support/shown_pointer.h"

// The pictures are compiled into the static app library; a program that shows them loads them.
static void loadPictures() {
    // Runs once per suite from SetUpTestSuite. Without it the pictures are absent, and Picture4's
    // pixmap would be null.
    Q_INIT_RESOURCE(images);
}

namespace vorlin {
namespace {

// The palette's Window role holds the background colour given to the control.
QColor backgroundOf(const QWidget* widget) {
    return widget->palette().color(QPalette::Window);
}

class SplashWindowTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { loadPictures(); }

    // The loader stub records each base name and target label instead of reading files. `loads`
    // and `boxes` are declared before `splash`, so they exist before the lambda can be called.
    SplashWindowTest()
        : splash(frame, [this](std::string_view base, QLabel* box) {
              loads.push_back(std::string(base));
              boxes.push_back(box);
          }) {}

    // Shared with the splash window; the tests check that its FrameCounter is reset by Load and
    // Deactivate.
    BusyFrame frame;
    std::vector<std::string> loads;
    std::vector<QLabel*> boxes;
    SplashWindow splash;
};

TEST_F(SplashWindowTest, WindowIsFixedCaptionedBusyDialog) {
    EXPECT_EQ(splash.objectName(), "Form3");
    EXPECT_EQ(splash.windowTitle(), "Working...");
    // 5175 x 3855 twips.
    EXPECT_EQ(splash.size(), QSize(345, 257));
    // Equal minimum and maximum sizes make the window fixed in size.
    EXPECT_EQ(splash.minimumSize(), splash.maximumSize());
    const Qt::WindowFlags flags = splash.windowFlags();
    EXPECT_FALSE(flags & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(testing::shownPointer(&splash), kPointerArrowHourglass);
    EXPECT_EQ(splash.Timer1->interval(), 250);
}

struct Placement {
    const char* name;
    QRect pixels;  // twips / 15, inside Frame1 but for Frame1 itself
};

TEST_F(SplashWindowTest, ControlsStandAtTheirPlaces) {
    // Geometry is relative to the parent. Shape5_0 and Shape5_3 share their places with Shape1 and
    // Shape4, so each dark segment lies under a lit one.
    const std::vector<Placement> placements = {
        {"Frame1", {8, 8, 329, 241}},   {"Picture4", {8, 16, 311, 106}},
        {"Label1", {8, 120, 313, 17}},  {"Picture3", {8, 168, 313, 65}},
        {"Shape1", {8, 144, 73, 17}},   {"Shape2", {88, 144, 73, 17}},
        {"Shape3", {168, 144, 73, 17}}, {"Shape4", {248, 144, 73, 17}},
        {"Shape5_0", {8, 144, 73, 17}}, {"Shape5_3", {248, 144, 73, 17}},
    };
    for (const Placement& placement : placements) {
        auto* control = splash.findChild<QWidget*>(placement.name);
        ASSERT_NE(control, nullptr) << placement.name;
        EXPECT_EQ(control->geometry(), placement.pixels) << placement.name;
    }
    EXPECT_TRUE(splash.Frame1->title().isEmpty());
}

TEST_F(SplashWindowTest, ControlsLookAsDesigned) {
    EXPECT_EQ(splash.Label1->text(), "Looking for files to scan...");
    EXPECT_TRUE(splash.Label1->alignment() & Qt::AlignHCenter);
    EXPECT_TRUE(splash.Label1->font().bold());
    EXPECT_EQ(splash.Label1->font().pointSizeF(), 12.0);
    EXPECT_EQ(backgroundOf(splash.Picture4), QColor(255, 255, 255));
    EXPECT_FALSE(splash.Picture4->pixmap().isNull());
    EXPECT_EQ(backgroundOf(splash.Picture3), QColor(224, 224, 224));
    EXPECT_EQ(testing::shownPointer(splash.Picture3), kPointerHand);
    for (QWidget* dark : splash.Shape5) {
        EXPECT_EQ(backgroundOf(dark), QColor(0, 0, 128));
        EXPECT_FALSE(dark->isHidden());
    }
    for (QWidget* lit : {splash.Shape1, splash.Shape2, splash.Shape3, splash.Shape4}) {
        EXPECT_EQ(backgroundOf(lit), QColor(0, 0, 255));
        EXPECT_TRUE(lit->isHidden());
    }
}

// childAt gives the topmost child at a point. A shown lit segment must therefore sit above its
// dark segment in stacking order.
TEST_F(SplashWindowTest, LitSegmentCoversItsDarkSegment) {
    splash.showSplash();
    const std::vector<QWidget*> lit = {splash.Shape1, splash.Shape2, splash.Shape3, splash.Shape4};
    for (std::size_t index = 0; index < lit.size(); ++index) {
        const QPoint centre = splash.Shape5[index]->geometry().center();
        EXPECT_EQ(splash.Frame1->childAt(centre), splash.Shape5[index]);
        lit[index]->show();
        EXPECT_EQ(splash.Frame1->childAt(centre), lit[index]);
    }
}

// The counter is set to 2 first, so the 0 seen afterwards proves that it was reset. The centre
// checks allow 1 pixel for rounding.
TEST_F(SplashWindowTest, FirstShowingLoadsCentredWithSponsorAndTimerOn) {
    frame.FrameCounter = 2;
    EXPECT_FALSE(splash.Timer1->isActive());

    splash.showSplash();

    EXPECT_TRUE(splash.loaded());
    EXPECT_TRUE(splash.isVisible());
    EXPECT_EQ(frame.FrameCounter, 0);
    EXPECT_TRUE(splash.Timer1->isActive());
    EXPECT_EQ(loads, std::vector<std::string>{"sbanner"});
    EXPECT_EQ(boxes, std::vector<QLabel*>{splash.Picture3});
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect outer = splash.frameGeometry();
    EXPECT_LE(std::abs(outer.center().x() - screen.center().x()), 1);
    EXPECT_LE(std::abs(outer.center().y() - screen.center().y()), 1);
}

// The window is moved while hidden; the second showing must neither load again, re-centre it, nor
// reset the counter of 3.
TEST_F(SplashWindowTest, LaterShowingsNeitherReloadNorMoveBack) {
    splash.showSplash();
    splash.hide();
    splash.move(splash.pos() + QPoint(30, 20));
    const QPoint moved = splash.pos();
    frame.FrameCounter = 3;

    splash.showSplash();

    EXPECT_EQ(loads.size(), 1u);
    EXPECT_EQ(splash.pos(), moved);
    EXPECT_EQ(frame.FrameCounter, 3);
}

// Hiding runs Deactivate: the counter goes back to 0 and the timer stops.
TEST_F(SplashWindowTest, HidingDeactivatesResettingCounterAndStoppingTimer) {
    splash.showSplash();
    frame.FrameCounter = 2;

    splash.hide();

    EXPECT_EQ(frame.FrameCounter, 0);
    EXPECT_FALSE(splash.Timer1->isActive());
}

TEST_F(SplashWindowTest, WindowActivationEventsRunActivateAndDeactivate) {
    splash.showSplash();
    frame.FrameCounter = 1;
    // The events are sent directly, so the test does not depend on the window manager giving
    // focus.
    QEvent deactivate(QEvent::WindowDeactivate);
    QCoreApplication::sendEvent(&splash, &deactivate);
    EXPECT_EQ(frame.FrameCounter, 0);
    EXPECT_FALSE(splash.Timer1->isActive());

    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&splash, &activate);
    EXPECT_TRUE(splash.Timer1->isActive());
    EXPECT_TRUE(splash.isVisible());
}

TEST_F(SplashWindowTest, CloseRequestLeavesBusyWindowUp) {
    splash.showSplash();
    // close() returning false means the close request was refused and the window stays up.
    EXPECT_FALSE(splash.close());
    EXPECT_TRUE(splash.isVisible());
}

}  // namespace
}  // namespace vorlin
