/*
 * Builds the main window: a client area of fixed twips size holding four captioned frames and a
 * logo strip, then the File and Help menus and two timers. The helpers set each control's object
 * name, twips geometry, font and text colour, so a control keeps the default look rather than its
 * frame's bold coloured caption. They also restore the style's disabled text colours where a
 * colour was set. Everything is created here and nothing is connected; other classes attach
 * behaviour through the public pointers, and tests find controls by object name.
 */
#include "app/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>

#include "app/DriveSelector.h"
#include "app/MainWindowTexts.h"
#include "app/ResultListSizes.h"
#include "engine/search_run.h"
#include "kit/ClassicLook.h"
#include "kit/PictureBox.h"
#include "kit/Pointers.h"
#include "kit/QtText.h"
#include "kit/Twips.h"
#include "kit/WrappingButton.h"

namespace vorlin {
namespace {

// Frame captions are bold and this blue; place sets each control inside back to black.
const QColor kFrameCaption = rgb(0, 0, 192);
const QColor kLightGrey = rgb(224, 224, 224);
const QColor kWhite = rgb(255, 255, 255);
// A frame's etched line, inside its outer size.
constexpr int kFrameLineTwips = 2 * kTwipsPerPixel;

// Places a control at its twips rectangle with the window's default font and black text, so it
// does not inherit the bold blue of its frame's caption.
template <typename Widget>
Widget* place(Widget* widget, const char* name, QRect twipsPlace) {
    widget->setObjectName(name);
    widget->setGeometry(twipsPlace);
    // Font and text colour are set on the control itself because Qt passes a parent's font and
    // palette down to children that set none.
    widget->setFont(msSansSerif(8.25));
    setTextColour(widget, Qt::black);
    return widget;
}

// A control that the program disables shows its text greyed then, as the classic look draws it;
// its own text colour holds only while it is enabled.
void greyWhenDisabled(QWidget* widget) {
    // The application palette for this widget's class holds the style's disabled colours. Only the
    // Disabled group is copied over, so the colours the program set for the other states stay.
    const QPalette standard = QApplication::palette(widget);
    QPalette palette = widget->palette();
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text}) {
        palette.setColor(QPalette::Disabled, role, standard.color(QPalette::Disabled, role));
    }
    widget->setPalette(palette);
}

QGroupBox* frame(QWidget* parent, const char* name, std::string_view caption, QRect twipsPlace) {
    auto* box = new QGroupBox(qtText(caption), parent);
    box->setObjectName(name);
    box->setGeometry(twipsPlace);
    box->setFont(msSansSerif(8.25, true));
    setTextColour(box, kFrameCaption);
    return box;
}

// All four animation pictures share this one rectangle inside Frame2, so showing one and hiding
// the others swaps the picture in place.
QLabel* animationFrame(QWidget* parent, const char* name, const char* picture) {
    auto* label = place(new QLabel(parent), name, twipsRect(3840, 240, 810, 855));
    label->setPixmap(QPixmap(picture));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

}  // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setObjectName("Form1");
    setWindowTitle(qtText(form1::kCaption));
    setWindowIcon(QIcon(":/images/icon.png"));
    // A fixed dialog border with a minimise button and no maximise button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    // The fixed client size, 7110 by 5655 twips, sets the window's size, with the menu bar above
    // it.
    auto* client = new QWidget(this);
    client->setObjectName("client");
    client->setFixedSize(twipsSize(form1::kClientWidth, form1::kClientHeight));
    setCentralWidget(client);
    buildControls(client);
    buildMenus();
    // With the central widget fixed and the window's layout held to its size hint, the window
    // cannot be resized by dragging.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    // Both timers only get their intervals here, 350 ms and 15000 ms; nothing here starts them.
    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(form1::kAnimationInterval);
    Timer2 = new QTimer(this);
    Timer2->setObjectName("Timer2");
    Timer2->setInterval(form1::kRotationInterval);
}

MainWindow::~MainWindow() = default;

void MainWindow::buildControls(QWidget* client) {
    // Frames stack down the left with a 105-twip gap: Frame3 ends at 120 + 1695 = 1815, and Frame1
    // starts at 1920 and ends at 3255. Frame2 and Frame4 start at 3360. Each control's rectangle
    // is relative to its frame.
    Frame3 = frame(client, "Frame3", form1::kSponsorFrame, twipsRect(120, 120, 6255, 1695));
    Picture5 = place(new PictureBox(Frame3), "Picture5", twipsRect(120, 240, 6015, 1335));
    setBackground(Picture5, kLightGrey);
    setPointer(Picture5, kPointerHand);

    Frame1 = frame(client, "Frame1", form1::kSetupFrame, twipsRect(120, 1920, 6255, 1335));
    Label3 = place(new QLabel(qtText(form1::kLastDrive), Frame1), "Label3",
                   twipsRect(120, 240, 3735, 255));
    Label3->setFont(msSansSerif(9.75));
    // Label5's rectangle encloses Drive1's, reaching 120 twips further left and up, 90 further
    // right and 60 further down, so it shows as a rim.
    Label5 = place(new QLabel(Frame1), "Label5", twipsRect(3720, 120, 2505, 495));
    Drive1 = place(new DriveSelector(Frame1), "Drive1", twipsRect(3840, 240, 2295, 315));
    setBackground(Drive1, kWhite);
    greyWhenDisabled(Drive1);
    Label4 = place(new QLabel(qtText(form1::kSearching), Frame1), "Label4",
                   twipsRect(120, 600, 1815, 255));
    Label4->setFont(msSansSerif(9.75));
    Text1 = place(new QLineEdit(qtText(form1::kNothingYet), Frame1), "Text1",
                  twipsRect(1080, 600, 3855, 285));
    Text1->setFont(msSerif(6.75));
    // The caption is longer than the box, and setting the text leaves the cursor at its end;
    // moving it to 0 shows the start instead.
    Text1->setCursorPosition(0);
    setBackground(Text1, kWhite);
    // The box is never switched off itself; its window's disabling leaves its text black.
    setTextColour(Text1, Qt::black);
    // Wider than the design's 1185 twips, up to the frame's inner edge, and its face only as
    // small as a count of six digits on both sides needs: the stand-in serif is wider than the
    // design's, and a count cut short cannot be read.
    label2 = place(new QLabel(Frame1), "label2",
                   twipsRect(4950, 600, 6255 - 4950 - kFrameLineTwips, 285));
    label2->setFrameStyle(QFrame::Box | QFrame::Plain);
    label2->setIndent(1);
    label2->setFont(msSerif(6.75));
    // progressText with 999999 for both numbers gives the widest six-digit text. The font shrinks
    // until that fits, so any count of up to six digits fits.
    shrinkFontToShow(label2, QString::fromStdString(progressText(999999, 999999)));
    setBackground(label2, kWhite);
    Check1 = place(new QCheckBox(qtText(form1::kSuperDetective), Frame1), "Check1",
                   twipsRect(120, 960, 3855, 255));
    Check1->setFont(msSansSerif(9.75));
    greyWhenDisabled(Check1);
    Command1 = place(new QPushButton(qtText(form1::kSearchButton), Frame1), "Command1",
                     twipsRect(4080, 960, 975, 255));
    Command3 = place(new QPushButton(qtText(form1::kStopButton), Frame1), "Command3",
                     twipsRect(5160, 960, 975, 255));
    Command3->setEnabled(false);

    Frame2 = frame(client, "Frame2", form1::kResultsFrame, twipsRect(120, 3360, 4815, 2175));
    // The results lists come from makeResultList, which gives every entry one size measured once,
    // so adding many entries stays cheap.
    list3 = place(makeResultList(Frame2), "list3", twipsRect(120, 240, 3615, 720));
    list3->setFont(msSerif(6.75));
    greyWhenDisabled(list3);
    Label7 = place(new QLabel(qtText(form1::kAssociatedFiles), Frame2), "Label7",
                   twipsRect(120, 1080, 3495, 255));
    List2 = place(makeResultList(Frame2), "List2", twipsRect(120, 1320, 3615, 720));
    List2->setFont(msSerif(6.75));
    setTextColour(List2, rgb(192, 0, 0));
    greyWhenDisabled(List2);
    Command4 = place(new WrappingButton(qtText(form1::kExplainButton), Frame2), "Command4",
                     twipsRect(3840, 1200, 855, 855));
    Command4->setEnabled(false);
    // Picture2 is left shown, so it is the frame visible before any animation step.
    Picture1 = animationFrame(Frame2, "Picture1", ":/images/search_frame1.png");
    Picture2 = animationFrame(Frame2, "Picture2", ":/images/search_frame2.png");
    Picture3 = animationFrame(Frame2, "Picture3", ":/images/search_frame3.png");
    Picture4 = animationFrame(Frame2, "Picture4", ":/images/search_frame4.png");
    Picture1->hide();
    Picture3->hide();
    Picture4->hide();

    Frame4 = frame(client, "Frame4", form1::kQuickHelpFrame, twipsRect(5040, 3360, 1950, 2175));
    Label1 = place(new QLabel(qtText(form1::kInitialHelp), Frame4), "Label1",
                   twipsRect(120, 240, 1695, 1815));
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTextColour(Label1, rgb(64, 0, 64));

    // The logo strip sits on the client, not in a frame, right of Frame3 and Frame1, which end at
    // 120 + 6255 = 6375 twips.
    Picture6 = place(new PictureBox(client), "Picture6", twipsRect(6480, 210, 510, 3045));
    Picture6->setPixmap(QPixmap(":/images/main_logo_strip.png"));
    setPointer(Picture6, kPointerHand);
}

void MainWindow::buildMenus() {
    // Each menu item gets an object name equal to its member's name, by which it can be found.
    auto action = [this](QMenu* menu, const char* name, const char* caption) {
        QAction* item = menu->addAction(caption);
        item->setObjectName(name);
        return item;
    };
    // An ampersand in a caption marks the next letter as the item's keyboard mnemonic.
    File = menuBar()->addMenu("&File");
    File->setObjectName("File");
    Search = action(File, "Search", "&Search System");
    scanfile = action(File, "scanfile", "&Scan Single File");
    save = action(File, "save", "S&ave Results");
    visit = action(File, "visit", "&Visit Current Sponsor");
    sep1 = File->addSeparator();
    sep1->setObjectName("sep1");
    Exit = action(File, "Exit", "E&xit Vorlin");
    Help = menuBar()->addMenu("&Help");
    Help->setObjectName("Help");
    Manual = action(Help, "Manual", "&Manual");
    About = action(Help, "About", "&About");
}

}  // namespace vorlin
