// The About window, the Help menu's commands and the web links.
#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QWindow>
#include <QtTest/QTest>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "about/AboutWindow.h"
#include "about/HelpMenu.h"
#include "app/MainWindow.h"
#include "kit/PictureBox.h"
#include "kit/Pointers.h"
#include "platform/platform.h"
#include "tests/gui/form1_controls.h"
#include "tests/support/double_click.h"
#include "tests/support/fake_platform.h"
#include "tests/support/shown_pointer.h"
#include "tests/support/temp_drive.h"

namespace vorlin {
namespace {

using testing::FakePlatform;
using testing::TempDrive;

// Members are built in the order they are declared, not the order of the initializer list: drive_
// must come before fake_, which uses its file system, and main_ and mainForm_ must come before
// about_ and helpMenu_, which take them.
class AboutWindowTest : public ::testing::Test {
  protected:
    // The fake platform gets a program folder that does not exist. The Manual test expects the
    // help file path to be built from this folder.
    AboutWindowTest()
        : fake_(drive_.fs(), "/opt/vorlin-missing"),
          about_(fake_.platform, main_),
          helpMenu_(fake_.platform,
                    HelpControls{mainForm_.Manual, mainForm_.About, mainForm_.Picture6}, about_) {
        // The main window is shown first, so the About window has a visible owner to disable,
        // re-activate and stay above.
        main_.show();
    }

    // What start-up writes into the two value labels after loading the database.
    void writeDatabaseFacts() {
        // The facts are appended to the existing captions, so each label keeps its prefix. For
        // example, "Database Release Date: " becomes "Database Release Date: 06/15/2001".
        about_.Label6->setText(about_.Label6->text() + "06/15/2001");
        about_.Label4->setText(about_.Label4->text() + " 412");
    }

    void clickOk() { QTest::mouseClick(about_.Command1, Qt::LeftButton); }

    TempDrive drive_;
    FakePlatform fake_;
    MainWindow main_;
    testing::Form1Controls mainForm_{main_};
    AboutWindow about_;
    HelpMenu helpMenu_;
};

TEST_F(AboutWindowTest, IsCreatedHiddenAsAFixedToolWindowWithoutCloseButton) {
    EXPECT_EQ(about_.objectName(), "Form2");
    EXPECT_EQ(about_.windowTitle(), "About Vorlin");
    EXPECT_FALSE(about_.isVisible());
    const Qt::WindowFlags flags = about_.windowFlags();
    // WindowType_Mask keeps only the window-type bits, so the hint flags checked below do not
    // affect this comparison.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_FALSE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    // 5385 x 3180 twips, and not resizable.
    EXPECT_EQ(about_.size(), QSize(359, 212));
    // A minimum size equal to the maximum size is what keeps the user from resizing the window.
    EXPECT_EQ(about_.minimumSize(), about_.maximumSize());
}

TEST_F(AboutWindowTest, ShowsTheLinksAndTheDatabaseFactsThatStartUpAppends) {
    EXPECT_EQ(about_.Frame2->title(), "Vorlin Online");
    EXPECT_EQ(about_.Label1->text(), "Home Page: www.vorlin.test");
    EXPECT_EQ(about_.Label3->text(), "Email: help@vorlin.test");
    EXPECT_EQ(about_.Label2->text(), "Developer: www.vorlinlabs.test");
    EXPECT_EQ(about_.Label6->text(), "Database Release Date: ");
    EXPECT_EQ(about_.Label4->text(), "Spy Programs Supported:");
    EXPECT_EQ(about_.Command1->text(), "OK");

    writeDatabaseFacts();
    // Two rounds of About and OK show that opening or closing the window never rewrites or clears
    // the appended facts.
    for (int round = 0; round < 2; ++round) {
        mainForm_.About->trigger();
        clickOk();
    }
    EXPECT_EQ(about_.Label6->text(), "Database Release Date: 06/15/2001");
    EXPECT_EQ(about_.Label4->text(), "Spy Programs Supported: 412");
}

TEST_F(AboutWindowTest, LinkLabelsLookLikeLinksAndValueLabelsLikeValues) {
    for (QLabel* link : {about_.Label1, about_.Label3, about_.Label2}) {
        SCOPED_TRACE(link->objectName().toStdString());
        EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(0, 0, 255));
        EXPECT_TRUE(link->font().bold());
        EXPECT_TRUE(link->font().underline());
        EXPECT_EQ(testing::shownPointer(link), kPointerHand);
        // The whole address shows: the label is not wide enough to be cut off in the middle.
        EXPECT_LE(link->fontMetrics().horizontalAdvance(link->text()),
                  link->contentsRect().width());
    }
    for (QLabel* value : {about_.Label6, about_.Label4}) {
        SCOPED_TRACE(value->objectName().toStdString());
        EXPECT_EQ(value->palette().color(QPalette::WindowText), QColor(192, 0, 0));
        EXPECT_EQ(value->frameShape(), QFrame::Box);
    }
    EXPECT_FALSE(about_.Frame2->font().bold());
    EXPECT_FALSE(about_.Label11->font().bold());
}

TEST_F(AboutWindowTest, IsCentredOnceAndComesBackWhereItWasLastShown) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QSize outer = about_.frameGeometry().size();
    // The expected spot uses the frame size, decorations included, and integer halving on the
    // primary screen. For example, a 1024-wide screen and a 365-wide frame give x = 329.
    EXPECT_EQ(about_.pos(),
              QPoint((screen.width() - outer.width()) / 2, (screen.height() - outer.height()) / 2));

    mainForm_.About->trigger();
    // The window is moved while it is shown. After OK hides it, reopening must keep (40, 30) and
    // not centre it again, even after a second round.
    about_.move(40, 30);
    clickOk();
    mainForm_.About->trigger();
    EXPECT_EQ(about_.pos(), QPoint(40, 30));
    clickOk();
    mainForm_.About->trigger();
    EXPECT_EQ(about_.pos(), QPoint(40, 30));
}

TEST_F(AboutWindowTest, AboutDisablesTheMainWindowAndOkEnablesAndActivatesIt) {
    mainForm_.About->trigger();
    EXPECT_TRUE(about_.isVisible());
    EXPECT_FALSE(main_.isEnabled());
    EXPECT_FALSE(mainForm_.Command1->isEnabled());

    clickOk();
    EXPECT_FALSE(about_.isVisible());
    EXPECT_TRUE(main_.isEnabled());
    EXPECT_TRUE(main_.isVisible());
    // Window activation reaches the window system asynchronously, so the test waits for it before
    // reading activeWindow.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&main_));
    EXPECT_EQ(QApplication::activeWindow(), &main_);
}

TEST_F(AboutWindowTest, ClosingItOtherThanWithOkActsLikeOk) {
    mainForm_.About->trigger();
    // Closing the window directly takes the path that does not go through the OK button. It must
    // still re-enable the main window, and About must still be able to open the window again
    // afterwards.
    about_.close();  // as a window manager's close would
    EXPECT_FALSE(about_.isVisible());
    EXPECT_TRUE(main_.isEnabled());

    mainForm_.About->trigger();
    EXPECT_TRUE(about_.isVisible());
    EXPECT_FALSE(main_.isEnabled());
}

TEST_F(AboutWindowTest, LinkClicksOpenTheirAddresses) {
    mainForm_.About->trigger();
    struct Case {
        QWidget* clicked;
        const char* opened;
    };
    const std::vector<Case> cases = {
        {about_.Label1, "http://www.vorlin.test"},
        {about_.Label3, "mailto:help@vorlin.test"},
        {about_.Label2, "http://www.vorlinlabs.test"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opened);
        QTest::mouseClick(c.clicked, Qt::LeftButton);
        // This stops the test before back() is called, because back() on an empty list is
        // undefined.
        ASSERT_FALSE(fake_.opener.opened().empty());
        EXPECT_EQ(fake_.opener.opened().back(), c.opened);
    }
    // Each left click opened exactly one address, with no extra opens.
    EXPECT_EQ(fake_.opener.opened().size(), cases.size());
    // A right click or a press that ends outside the label is no click.
    QTest::mouseClick(about_.Label1, Qt::RightButton);
    QTest::mousePress(about_.Label1, Qt::LeftButton);
    // The release lands at (-5, -5), outside the label's rectangle, so this press and release do
    // not count as a click.
    QTest::mouseRelease(about_.Label1, Qt::LeftButton, {}, QPoint(-5, -5));
    EXPECT_EQ(fake_.opener.opened().size(), cases.size());
}

TEST_F(AboutWindowTest, LogoStripOfTheMainWindowOpensTheHomePage) {
    QTest::mouseClick(mainForm_.Picture6, Qt::LeftButton);
    EXPECT_EQ(fake_.opener.opened(), std::vector<std::string>{"http://www.vorlin.test"});
}

TEST_F(AboutWindowTest, StaysAboveTheMainWindowAsItsTransient) {
    main_.show();
    mainForm_.About->trigger();
    // windowHandle() can be null for a widget that has no native window, so the assertion guards
    // the dereference below.
    ASSERT_NE(about_.windowHandle(), nullptr);
    EXPECT_EQ(about_.windowHandle()->transientParent(), main_.windowHandle());
    // A transient, not a child: disabling the main window leaves it usable.
    EXPECT_TRUE(about_.isEnabled());
    EXPECT_TRUE(about_.Command1->isEnabled());
}

TEST_F(AboutWindowTest, DoubleClickOnALinkOrTheLogoStripOpensOnce) {
    // A double click opens only once. The later single click on Label3 raises the count from 2 to
    // 3, which shows that the link still responds afterwards.
    testing::doubleClick(mainForm_.Picture6);
    EXPECT_EQ(fake_.opener.opened().size(), 1u);
    mainForm_.About->trigger();
    testing::doubleClick(about_.Label3);
    ASSERT_EQ(fake_.opener.opened().size(), 2u);
    EXPECT_EQ(fake_.opener.opened().back(), "mailto:help@vorlin.test");
    QTest::mouseClick(about_.Label3, Qt::LeftButton);
    EXPECT_EQ(fake_.opener.opened().size(), 3u);
}

TEST_F(AboutWindowTest, ManualStartsTheHelpViewerOnTheHelpFileEvenWhenItIsMissing) {
    // The launch is made to fail. The checks below then show that the viewer is still started
    // once, with the path, and that no message box appears.
    fake_.process.setLaunchResult(false);
    mainForm_.Manual->trigger();

    ASSERT_EQ(fake_.process.launches().size(), 1u);
    const testing::Launch& launch = fake_.process.launches()[0];
    EXPECT_EQ(launch.program, "winhelp.exe");
    // The folder and the file name are joined with a backslash: "/opt/vorlin-missing" becomes
    // "/opt/vorlin-missing\Vorlin.hlp".
    EXPECT_EQ(launch.arguments, std::vector<std::string>{"/opt/vorlin-missing\\Vorlin.hlp"});
    EXPECT_EQ(launch.style, WindowStyle::NormalFocus);
    EXPECT_TRUE(fake_.messages.shown().empty());
}

}  // namespace
}  // namespace vorlin
