#include "about/AboutWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QWindow>

#include <utility>

#include "about/Links.h"
#include "kit/ClassicLook.h"
#include "kit/PictureBox.h"
#include "kit/Pointers.h"
#include "kit/QtText.h"
#include "kit/ScreenCentre.h"
#include "kit/Twips.h"
#include "platform/platform.h"

namespace vorlin {
namespace {

constexpr std::string_view kCaption = "About Vorlin";
constexpr std::string_view kOnlineFrame = "Vorlin Online";
constexpr std::string_view kHomePagePrefix = "Home Page: ";
constexpr std::string_view kEmailPrefix = "Email: ";
constexpr std::string_view kDeveloperPrefix = "Developer: ";
constexpr std::string_view kReleaseDateCaption = "Database Release Date: ";
constexpr std::string_view kProgramCountCaption = "Spy Programs Supported:";
constexpr std::string_view kLegalNotice =
    "Notice: Vorlin is protected by copyright law. Copying or distributing this program, in "
    "whole or in part, without the written permission of its authors is prohibited and may be "
    "prosecuted.";
constexpr std::string_view kOkButton = "OK";

// Client area in twips.
constexpr int kClientWidth = 5385;
constexpr int kClientHeight = 3180;

const QColor kLinkColour = rgb(0, 0, 255);
const QColor kValueColour = rgb(192, 0, 0);

// The link address each link label opens, kept on the label itself.
constexpr const char* kLinkProperty = "vorlinLink";

template <typename Widget>
Widget* place(Widget* widget, const char* name, QRect twipsPlace) {
    widget->setObjectName(name);
    widget->setGeometry(twipsPlace);
    return widget;
}

QString joined(std::string_view prefix, std::string_view value) {
    return QString::fromLatin1(prefix.data(), static_cast<qsizetype>(prefix.size())) +
           QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}

QLabel* linkLabel(QWidget* parent, const char* name, QString caption, std::string address,
                  QRect twipsPlace) {
    auto* label = place(new QLabel(caption, parent), name, twipsPlace);
    QFont font = msSansSerif(8.25, true);
    font.setUnderline(true);
    label->setFont(font);
    setTextColour(label, kLinkColour);
    setPointer(label, kPointerHand);
    label->setProperty(kLinkProperty, QByteArray::fromStdString(address));
    return label;
}

QLabel* valueLabel(QWidget* parent, const char* name, std::string_view caption, QRect twipsPlace) {
    auto* label = place(new QLabel(qtText(caption), parent), name, twipsPlace);
    label->setFrameStyle(QFrame::Box | QFrame::Plain);
    setTextColour(label, kValueColour);
    return label;
}

}  // namespace

AboutWindow::AboutWindow(Platform& platform, QWidget& owner)
    : QWidget(nullptr), platform_(platform), owner_(owner) {
    setObjectName("Form2");
    setWindowTitle(qtText(kCaption));
    setWindowIcon(QIcon(":/images/icon.png"));
    // A tool window: narrow caption, no system menu, no close, minimise or maximise button, no
    // taskbar entry.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(twipsSize(kClientWidth, kClientHeight));
    setFont(msSansSerif(8.25, true));
    setTextColour(this, Qt::black);
    buildControls();
    // Centred once, at creation; afterwards it reappears wherever it was last.
    centreOnScreen(*this);
}

void AboutWindow::buildControls() {
    Picture2 = place(new PictureBox(this), "Picture2", twipsRect(120, 120, 810, 2940));
    Picture2->setPixmap(QPixmap(":/images/about_strip.png"));

    Frame2 = place(new QGroupBox(qtText(kOnlineFrame), this), "Frame2",
                   twipsRect(1080, 120, 3255, 1095));
    Frame2->setFont(msSansSerif(8.25));
    Label1 = linkLabel(Frame2, "Label1", joined(kHomePagePrefix, links::kHomePageHost),
                       links::webAddress(links::kHomePageHost), twipsRect(120, 240, 2895, 255));
    Label3 = linkLabel(Frame2, "Label3", joined(kEmailPrefix, links::kSupportEmail),
                       links::mailAddress(links::kSupportEmail), twipsRect(120, 480, 2535, 255));
    Label2 = linkLabel(Frame2, "Label2", joined(kDeveloperPrefix, links::kDeveloperHost),
                       links::webAddress(links::kDeveloperHost), twipsRect(120, 720, 3015, 255));
    for (QLabel* link : {Label1, Label3, Label2}) {
        link->installEventFilter(this);
    }

    Picture3 = place(new PictureBox(this), "Picture3", twipsRect(4560, 360, 780, 780));
    Picture3->setPixmap(QPixmap(":/images/about_badge.png"));
    setBackground(Picture3, QApplication::palette().color(QPalette::Base));

    Label6 = valueLabel(this, "Label6", kReleaseDateCaption, twipsRect(1080, 1320, 4215, 255));
    Label4 = valueLabel(this, "Label4", kProgramCountCaption, twipsRect(1080, 1560, 4215, 255));

    Label11 =
        place(new QLabel(qtText(kLegalNotice), this), "Label11", twipsRect(1080, 2160, 3735, 1095));
    // Set apart from the window's bold font, which it would otherwise inherit.
    QFont notice = msSerif(8.25);
    notice.setBold(false);
    Label11->setFont(notice);
    Label11->setWordWrap(true);
    Label11->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    Command1 = place(new QPushButton(qtText(kOkButton), this), "Command1",
                     twipsRect(4800, 2520, 540, 495));
    connect(Command1, &QPushButton::clicked, this, &AboutWindow::closeToMainWindow);
}

void AboutWindow::showOverMainWindow() {
    owner_.setEnabled(false);
    // Transient for the window it is shown over: the window manager keeps it above that window
    // and minimises and restores it with that window. (A parent widget would do the same, but
    // disabling the owner would then disable this window too.)
    winId();
    if (QWindow* own = windowHandle()) {
        own->setTransientParent(owner_.window()->windowHandle());
    }
    show();
    raise();
    activateWindow();
}

void AboutWindow::closeToMainWindow() {
    hide();
    owner_.setEnabled(true);
    owner_.show();
    owner_.raise();
    owner_.activateWindow();
}

bool AboutWindow::eventFilter(QObject* watched, QEvent* event) {
    // The release that ends a double-click is not a second click: one double-click opens once.
    if (event->type() == QEvent::MouseButtonDblClick) {
        releaseEndsDoubleClick_ = true;
    } else if (event->type() == QEvent::MouseButtonRelease) {
        auto* label = qobject_cast<QLabel*>(watched);
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const bool endsDoubleClick = std::exchange(releaseEndsDoubleClick_, false);
        if (label != nullptr && mouse->button() == Qt::LeftButton && !endsDoubleClick &&
            label->rect().contains(mouse->position().toPoint())) {
            platform_.opener.open(label->property(kLinkProperty).toByteArray().toStdString());
        }
    }
    return QWidget::eventFilter(watched, event);
}

void AboutWindow::closeEvent(QCloseEvent* event) {
    // The window has no close button, but a window manager can still close it (Alt+F4): that
    // goes the way of "OK", so the main window is never left disabled behind a hidden window.
    if (isVisible()) {
        closeToMainWindow();
    }
    event->accept();
}

}  // namespace vorlin
