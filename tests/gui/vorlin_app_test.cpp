// The composition root built over fakes: the windows, the controllers and the timers that drive
// them are wired to one another and to the services handed in, as the program runs them.
#include <QAction>
#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTimerEvent>
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "about/AboutWindow.h"
#include "app/MainWindow.h"
#include "app/SplashWindow.h"
#include "app/VorlinApp.h"
#include "kit/PictureBox.h"
#include "sponsor/SponsorBanners.h"
#include "tests/gui/form1_controls.h"
#include "tests/support/fake_platform.h"
#include "tests/support/temp_drive.h"

namespace vorlin {
namespace {

using namespace std::chrono_literals;
using testing::CountingEventPump;
using testing::FakePlatform;
using testing::TempDrive;

// Folder on the temporary drive that acts as the program folder; writeProgramFile joins it to each
// name with a backslash, so the database lands at vorlin\Vorlin.dat.
constexpr std::string_view kFolder = "vorlin";

// One tick of `timer`, without waiting for its interval.
void tick(QTimer* timer) {
    // sendEvent delivers the timer event at once, in this thread, so the timer's timeout runs
    // before tick returns, with no event loop and no interval passing.
    QTimerEvent event(timer->timerId());
    QCoreApplication::sendEvent(timer, &event);
}

// Only the top-left pixel is read, which is enough because writeBanner fills each banner with one
// colour. A label with no picture gives an invalid QColor, which never equals a real colour.
QColor shownColour(const QLabel* box) {
    const QPixmap picture = box->pixmap();
    return picture.isNull() ? QColor() : picture.toImage().pixelColor(0, 0);
}

class VorlinAppTest : public ::testing::Test {
  protected:
    // drive_ is declared before fake_, so the drive exists when the fake is built over it. The
    // body runs after app_ is constructed, so the database and the waiting hook are in place
    // before any test calls start(), but not while VorlinApp is being built.
    VorlinAppTest() : fake_(drive_.fs(), drive_.hostPath(kFolder).string()) {
        writeProgramFile("Vorlin.dat", "2002-01-15\r\nSpyOne\r\nSpyTwo\r\n");
        // Time passes while the program waits for the splash deadline, as it does on a real clock.
        waitingEvents_.setHook([this] { fake_.clock.advance(1s); });
    }

    // Names are taken relative to the program folder on the temporary drive.
    void writeProgramFile(std::string_view name, std::string_view bytes) {
        drive_.writeFile(std::string(kFolder) + "\\" + std::string(name), bytes);
    }
    // Encodes a 40x20 one-colour BMP in memory and writes it with a .txt beside it holding the
    // link and a CRLF. The ASSERT_TRUE leaves only this helper on failure, not the calling test.
    void writeBanner(std::string_view baseName, QColor colour, std::string_view link) {
        QImage image(QSize(40, 20), QImage::Format_RGB32);
        image.fill(colour);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(image.save(&buffer, "BMP"));
        writeProgramFile(std::string(baseName) + ".bmp", bytes.toStdString());
        writeProgramFile(std::string(baseName) + ".txt", std::string(link) + "\r\n");
    }
    // Builds a new control view over the app's main window on each call, so each use sees the
    // window as it is then.
    testing::Form1Controls mainForm() { return testing::Form1Controls(app_.mainWindow()); }

    TempDrive drive_;
    FakePlatform fake_;
    CountingEventPump waitingEvents_;
    // Declared last, so the platform fake and the waiting pump it is handed exist before it and
    // outlive it.
    VorlinApp app_{fake_.platform, waitingEvents_};
};

TEST_F(VorlinAppTest, StartRunsTheStartUpSequenceOnTheHandedServices) {
    writeBanner("sbanner", Qt::red, "http://splash.example/");
    writeBanner("banner0", Qt::green, "http://main.example/");

    app_.start();

    // The deadline wait passed through the waiting pump, the walk of drive C through the
    // platform's event points.
    EXPECT_EQ(waitingEvents_.calls(), 15);
    EXPECT_GT(fake_.events.calls(), 0);
    EXPECT_TRUE(app_.mainWindow().isVisible());
    EXPECT_FALSE(app_.splashWindow().isVisible());
    EXPECT_EQ(shownColour(app_.splashWindow().Picture3), QColor(Qt::red));
    EXPECT_EQ(shownColour(mainForm().Picture5), QColor(Qt::green));
    EXPECT_EQ(app_.aboutWindow().Label6->text(), "Database Release Date: 2002-01-15");
    EXPECT_EQ(fake_.process.singleInstanceClaims(), 1);
    EXPECT_TRUE(fake_.process.endNowCalls().empty());
    EXPECT_TRUE(fake_.messages.shown().empty());
}

TEST_F(VorlinAppTest, EachWindowsAnimationTimerStepsTheSharedFrameCounter) {
    // The main window's and the splash window's Timer1 both step the one BusyFrame owned by the
    // app: 0, then 1, then 2.
    ASSERT_EQ(app_.busyFrame().FrameCounter, 0);
    tick(mainForm().Timer1);
    EXPECT_EQ(app_.busyFrame().FrameCounter, 1);
    EXPECT_FALSE(mainForm().Picture3->isHidden());
    tick(app_.splashWindow().Timer1);
    EXPECT_EQ(app_.busyFrame().FrameCounter, 2);
}

TEST_F(VorlinAppTest, RotationTimerRunsFromTheStartAndLoadsTheDrawnSlotIntoTheMainBanner) {
    // The banner files must exist before the tick, because the rotation loads the drawn slot's
    // files at that moment.
    writeBanner("banner3", Qt::blue, "http://sponsor3.example/");
    QTimer* rotation = mainForm().Timer2;
    EXPECT_TRUE(rotation->isActive());
    // 15000 ms between rotations; the test does not wait for it and fires the timer through tick
    // instead.
    EXPECT_EQ(rotation->interval(), 15000);

    fake_.random.queueValues({0.5f});  // slot int(0.5 * 5) + 1 = 3
    tick(rotation);

    EXPECT_EQ(shownColour(mainForm().Picture5), QColor(Qt::blue));
    EXPECT_EQ(app_.sponsorBanners().SponsorLink, "http://sponsor3.example/");
    // One rotation tick takes exactly one random value.
    EXPECT_EQ(fake_.random.draws(), 1);
}

TEST_F(VorlinAppTest, BannerClicksAndTheVisitCommandOpenTheCurrentSponsorLink) {
    // Setting the link directly makes the three clicks independent of any banner file; each of the
    // three inputs must open it once.
    app_.sponsorBanners().SponsorLink = "http://current.example/";

    QTest::mouseClick(mainForm().Picture5, Qt::LeftButton);
    mainForm().visit->trigger();
    QTest::mouseClick(app_.splashWindow().Picture3, Qt::LeftButton);

    const std::vector<std::string> expected(3, "http://current.example/");
    EXPECT_EQ(fake_.opener.opened(), expected);
}

TEST_F(VorlinAppTest, AboutCommandShowsTheAboutWindowOverTheDisabledMainWindow) {
    // The main window is shown first so that its enabled state can be seen to drop while the about
    // window is up and return after Command1 closes it.
    app_.mainWindow().show();
    mainForm().About->trigger();

    EXPECT_TRUE(app_.aboutWindow().isVisible());
    EXPECT_FALSE(app_.mainWindow().isEnabled());
    QTest::mouseClick(app_.aboutWindow().Command1, Qt::LeftButton);
    EXPECT_FALSE(app_.aboutWindow().isVisible());
    EXPECT_TRUE(app_.mainWindow().isEnabled());
}

}  // namespace
}  // namespace vorlin
