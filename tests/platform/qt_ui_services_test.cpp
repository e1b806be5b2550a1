// Message boxes, random numbers and the event pump on the offscreen platform.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/host/qt/qt_ui_services.h"

namespace vorlin {
namespace {

// Valid UTF-8 is decoded as UTF-8 and anything else as Latin-1. Both CR LF and a lone CR become
// one line feed, so "first\r\nsecond\r" ends in a line feed.
TEST(DisplayTextTest, DecodesUtf8ElseLatin1AndBreaksLinesAtCarriageReturns) {
    const struct {
        std::string bytes;
        QString text;
    } cases[] = {
        {"plain", "plain"},
        {"first\rsecond", "first\nsecond"},
        {"first\r\nsecond\r", "first\nsecond\n"},
        {"\xC3\xA4rger", QString::fromUtf8("\xC3\xA4rger")},
        {"\xE4rger", QString::fromUtf8("\xC3\xA4rger")},  // Latin-1 ä
        {"\xC3", QString::fromUtf8("\xC3\x83")},          // cut UTF-8: Latin-1
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(displayText(c.bytes), c.text) << c.bytes;
    }
}

// Runs `inspect` on the message box as soon as it is up, then presses `key` in it.
void whenBoxIsUp(std::function<void(QMessageBox&)> inspect, Qt::Key key) {
    // A zero-delay timer fires only once show() has entered the box's modal loop, so
    // activeModalWidget finds the box. ASSERT_NE here only leaves the lambda.
    QTimer::singleShot(0, [inspect = std::move(inspect), key] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        inspect(*box);
        QTest::keyClick(box, key);
    });
}

TEST(QtMessageBoxesTest, YesNoBoxHasYesAsDefaultAndNeitherEscapeNorClose) {
    QtMessageBoxes boxes;
    whenBoxIsUp(
        [](QMessageBox& box) {
            EXPECT_EQ(box.text(), "File determined to be part of X\nErase it?");
            EXPECT_EQ(box.windowTitle(), "vorlin");
            EXPECT_EQ(box.icon(), QMessageBox::Question);
            EXPECT_EQ(box.standardButtons(), QMessageBox::Yes | QMessageBox::No);
            EXPECT_EQ(box.defaultButton(), box.button(QMessageBox::Yes));
        },
        Qt::Key_Return);
    // The CR in the text becomes a line break in the box, and Return presses the default Yes
    // button.
    EXPECT_EQ(boxes.show("File determined to be part of X\rErase it?", MessageButtons::YesNo,
                         MessageIcon::Question, "vorlin"),
              MessageAnswer::Yes);

    // Neither Escape nor a close request answers it, as a Windows Yes/No box has neither.
    QTimer::singleShot(0, [] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        EXPECT_FALSE(box->windowFlags() & Qt::WindowCloseButtonHint);
        QTest::keyClick(box, Qt::Key_Escape);
        EXPECT_TRUE(box->isVisible());
        EXPECT_FALSE(box->close());
        EXPECT_TRUE(box->isVisible());
        box->button(QMessageBox::No)->click();
    });
    EXPECT_EQ(boxes.show("Erase?", MessageButtons::YesNo, MessageIcon::Question, "vorlin"),
              MessageAnswer::No);
}

TEST(QtMessageBoxesTest, OkBoxBelongsToTheActiveWindow) {
    QWidget window;
    window.show();
    // The box must be parented to the active window, and with Ok as its only button, Escape still
    // answers Ok.
    QApplication::setActiveWindow(&window);
    QtMessageBoxes boxes;
    whenBoxIsUp(
        [&](QMessageBox& box) {
            EXPECT_EQ(box.parentWidget(), &window);
            EXPECT_EQ(box.icon(), QMessageBox::NoIcon);
            EXPECT_EQ(box.standardButtons(), QMessageBox::Ok);
        },
        Qt::Key_Escape);
    EXPECT_EQ(
        boxes.show("Choose drive C or higher.", MessageButtons::Ok, MessageIcon::None, "vorlin"),
        MessageAnswer::Ok);
}

TEST(QtRandomTest, SameSeedSameSequenceInTheUnitInterval) {
    QtRandom first;
    QtRandom second;
    // Both generators get the same fractional seed. They must agree on 10000 draws in [0, 1) whose
    // mean is 0.5 within 0.02.
    first.seed(43210.25);
    second.seed(43210.25);
    double sum = 0;
    constexpr int kDraws = 10000;
    for (int i = 0; i < kDraws; ++i) {
        const float value = first.next();
        ASSERT_EQ(value, second.next());
        ASSERT_GE(value, 0.0f);
        ASSERT_LT(value, 1.0f);
        sum += value;
    }
    EXPECT_NEAR(sum / kDraws, 0.5, 0.02);
    // Seeds 43210.25 and 43210.5 share their integer part, so different first draws show that the
    // fraction of the seed is used.
    second.seed(43210.5);
    first.seed(43210.25);
    EXPECT_NE(first.next(), second.next());
}

TEST(QtEventPumpTest, RunsPendingEventsOnEveryCallByDefault) {
    // The default pump has no minimum interval, so each call runs the event posted just before it.
    QtEventPump pump;
    int ran = 0;
    for (int call = 1; call <= 3; ++call) {
        QTimer::singleShot(0, [&] { ++ran; });
        pump.processPendingEvents();
        EXPECT_EQ(ran, call);
    }
}

TEST(QtEventPumpTest, SkipsCallsSoonerThanTheMinimumInterval) {
    // With a one-hour interval, the first call runs and the second call, soon after, is skipped,
    // leaving its event pending.
    QtEventPump pump(std::chrono::hours(1));
    int ran = 0;
    QTimer::singleShot(0, [&] { ++ran; });
    pump.processPendingEvents();
    EXPECT_EQ(ran, 1);
    QTimer::singleShot(0, [&] { ++ran; });
    pump.processPendingEvents();
    EXPECT_EQ(ran, 1);
    QCoreApplication::processEvents();  // leave nothing pending for later tests
}

TEST(QtEventPumpTest, ShowsUpdatesJustBeforeThePassesThatRunOnly) {
    QtEventPump pump(std::chrono::hours(1));
    std::vector<std::string> order;
    const auto showUpdates = [&] { order.push_back("updates"); };
    QTimer::singleShot(0, [&] { order.push_back("event"); });
    // showUpdates runs before the pending events, and only on a pass that runs. The skipped calls
    // below neither show updates nor run the second event.
    pump.processPendingEventsShowing(showUpdates);
    EXPECT_EQ(order, (std::vector<std::string>{"updates", "event"}));
    QTimer::singleShot(0, [&] { order.push_back("event"); });
    pump.processPendingEventsShowing(showUpdates);
    pump.processPendingEvents();
    EXPECT_EQ(order.size(), 2u) << "a call left out shows nothing and runs nothing";
    QCoreApplication::processEvents();  // leave nothing pending for later tests
}

}  // namespace
}  // namespace vorlin
