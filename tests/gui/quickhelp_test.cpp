// The QuickHelp panel: pointer movement over twelve controls of the main window sets the help
// label's text; nothing else changes it, and disabled controls show none.
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/DriveSelector.h"
#include "app/MainWindow.h"
#include "app/QuickHelp.h"
#include "kit/PictureBox.h"
#include "tests/gui/form1_controls.h"

namespace vorlin {
namespace {

constexpr const char* kInitialText =
    "Hover your mouse over different parts of the Vorlin interface and information will appear "
    "here to help you use the software.";

class QuickHelpTest : public ::testing::Test {
  protected:
    QuickHelpTest() { window_.show(); }

    // A pointer movement at the centre of `widget`, as the window system delivers it.
    static void movePointerOver(QWidget* widget) {
        const QPointF local = QRectF(widget->rect()).center();
        QMouseEvent move(QEvent::MouseMove, local, widget->mapToGlobal(local), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &move);
    }

    QString helpText() const { return form_.Label1->text(); }

    MainWindow window_;
    testing::Form1Controls form_{window_};
    QuickHelp quickHelp_{window_};
};

// The texts as the program shows them: two blanks after each full stop inside a text.
TEST_F(QuickHelpTest, EachControlShowsItsTextOnPointerMovement) {
    struct Case {
        QWidget* control;
        const char* text;
    };
    const std::vector<Case> cases = {
        {form_.Label5,
         "Choose the last drive that you want Vorlin to search for spy programs.  Normally drive "
         "C is enough to find most spyware."},
        {form_.Text1, "This is the current file being searched by Vorlin for evidence of Spyware."},
        {form_.label2, "This shows you what file of the total Vorlin is currently searching."},
        {form_.Check1,
         "SuperDetective is slower but searches more thoroughly.  SuperDetective may turn up many "
         "false alarms.  Most people will not need to use SuperDetective."},
        {form_.Command1,
         "Click this button to begin searching your system for spy programs.  Any spy programs "
         "found will show up in the search results area immediately."},
        {form_.Command3,
         "When Vorlin is searching, click this button to stop the search.  The next search will "
         "start over."},
        {form_.list3,
         "These are the spy programs found on your system.  It is strongly recommended that they "
         "are uninstalled using their uninstaller."},
        {form_.List2,
         "This is a list of files which Vorlin thinks are part of a spy program listed above.  "
         "Click the button to the right to delete the selected file."},
        {form_.Command4, "Click this button to erase a file which may be part of a spy program."},
        {form_.Picture5,
         "This is our sponsor.  In order for Vorlin to be free for you to use, advertisers are "
         "allowed to place an ad in this area of Vorlin."},
        {form_.Picture6,
         "You are using Vorlin Corporate.  This version of Vorlin can search, erase and save the "
         "results of a search."},
        {form_.Label1, kInitialText},
    };
    // Command3 and Command4 start disabled; enabled here to show their texts.
    form_.Command3->setEnabled(true);
    form_.Command4->setEnabled(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control->objectName().toStdString());
        // Movement without a button held reaches a widget only when it tracks the mouse.
        EXPECT_TRUE(c.control->hasMouseTracking());
        form_.Label1->setText("something else");
        movePointerOver(c.control);
        EXPECT_EQ(helpText().toStdString(), c.text);
    }
}

TEST_F(QuickHelpTest, MovementOverAListsItemsShowsTheListsText) {
    form_.List2->addItem("c:\\windows\\spy.exe");
    for (QListWidget* list : {form_.list3, form_.List2}) {
        SCOPED_TRACE(list->objectName().toStdString());
        form_.Label1->setText("something else");
        EXPECT_TRUE(list->viewport()->hasMouseTracking());
        movePointerOver(list->viewport());
        EXPECT_NE(helpText(), "something else");
    }
    EXPECT_EQ(helpText().left(27), "This is a list of files whi");
}

TEST_F(QuickHelpTest, StartsWithTheInitialTextAndPointingAtTheLabelBringsItBack) {
    EXPECT_EQ(helpText().toStdString(), kInitialText);
    movePointerOver(form_.Command1);
    movePointerOver(form_.Label1);
    EXPECT_EQ(helpText().toStdString(), kInitialText);
}

TEST_F(QuickHelpTest, OtherControlsLeaveTheTextAsItWas) {
    movePointerOver(form_.Command1);
    const QString searchText = helpText();
    for (QWidget* other : std::vector<QWidget*>{
             form_.Drive1, form_.Frame1, form_.Frame2, form_.Frame3, form_.Frame4, form_.Label3,
             form_.Label4, form_.Label7, form_.Picture2, window_.centralWidget()}) {
        SCOPED_TRACE(other->objectName().toStdString());
        movePointerOver(other);
        EXPECT_EQ(helpText(), searchText);
    }
}

TEST_F(QuickHelpTest, DisabledControlsShowNoText) {
    movePointerOver(form_.Picture5);
    const QString sponsorText = helpText();

    // The Stop and Explain buttons are disabled when the window is created.
    movePointerOver(form_.Command3);
    movePointerOver(form_.Command4);
    EXPECT_EQ(helpText(), sponsorText);

    // As during a search.
    for (QWidget* control : std::vector<QWidget*>{form_.Command1, form_.Check1, form_.list3,
                                                  form_.List2, form_.list3->viewport()}) {
        control->setEnabled(false);
        movePointerOver(control);
    }
    EXPECT_EQ(helpText(), sponsorText);
}

TEST_F(QuickHelpTest, NothingShowsWhileTheWholeWindowIsDisabled) {
    movePointerOver(form_.Picture6);
    const QString logoText = helpText();
    window_.setEnabled(false);
    for (QWidget* control :
         std::vector<QWidget*>{form_.Label1, form_.Command1, form_.Picture5, form_.Label5}) {
        movePointerOver(control);
    }
    EXPECT_EQ(helpText(), logoText);
    window_.setEnabled(true);
    movePointerOver(form_.Label1);
    EXPECT_EQ(helpText().toStdString(), kInitialText);
}

// The drive text belongs to the rim of Label5 around the selector; the selector itself lies above
// it and takes the pointer there.
TEST_F(QuickHelpTest, OnlyTheRimAroundTheDriveSelectorShowsTheDriveText) {
    QWidget* frame = form_.Frame1;
    const QRect selector = form_.Drive1->geometry();
    QWidget* overSelector = frame->childAt(selector.center());
    ASSERT_NE(overSelector, nullptr);
    EXPECT_TRUE(overSelector == form_.Drive1 || form_.Drive1->isAncestorOf(overSelector));

    const QRect rim = form_.Label5->geometry();
    for (const QPoint point :
         {QPoint(rim.left() + 2, rim.center().y()), QPoint(rim.center().x(), rim.top() + 2),
          QPoint(rim.right() - 1, rim.center().y()), QPoint(rim.center().x(), rim.bottom() - 2)}) {
        // (The rim's lowest row lies partly under the progress label, which overlaps it.)
        SCOPED_TRACE(point.x() * 1000 + point.y());
        EXPECT_FALSE(selector.contains(point));
        EXPECT_EQ(frame->childAt(point), form_.Label5);
    }
}

}  // namespace
}  // namespace vorlin
