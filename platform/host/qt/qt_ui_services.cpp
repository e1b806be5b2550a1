/*
 * Implements the Qt side of message boxes, random numbers and the event pump. Every text shown in
 * a box passes through displayText, which decodes the bytes and turns CR and CR LF into line
 * feeds. A Yes/No request uses a box that swallows Escape and close requests, so only a button
 * answers it; any other request gets a single OK button. The random source seeds a Mersenne
 * Twister from a double's bit pattern and yields floats in [0, 1). The pump's two entry points
 * share one throttle, so a run through either one delays both.
 */
#include "platform/host/qt/qt_ui_services.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMessageBox>

#include <bit>

#include "platform/host/qt/qt_text_decoding.h"

namespace vorlin {
namespace {

// Each draw is cut to this many top bits, so next() returns a multiple of 2^-24.
constexpr int kRandomBits = 24;  // a float's mantissa: every value below 1 is exact

// None, and any value outside the enum, falls through to NoIcon.
QMessageBox::Icon qtIcon(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Critical:
            return QMessageBox::Critical;
        case MessageIcon::Question:
            return QMessageBox::Question;
        case MessageIcon::Exclamation:
            return QMessageBox::Warning;
        case MessageIcon::Information:
            return QMessageBox::Information;
        case MessageIcon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

// A Windows Yes/No box has no close button and no escape: Escape and the window manager's close
// leave it open, and only Yes or No answers it. (QMessageBox would take No for Escape and close.)
class YesNoBox : public QMessageBox {
  public:
    using QMessageBox::QMessageBox;

  protected:
    // Accepting Escape here keeps QMessageBox from seeing it and mapping it to No.
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) {
            event->accept();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }
    // Ignoring the event keeps the box open when the window manager asks to close it.
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

}  // namespace

// CR LF is replaced before a lone CR, or "a\r\nb" would get two line breaks; this way it becomes
// "a\nb".
QString displayText(std::string_view bytes) {
    QString text = host::decodeUtf8OrLatin1(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QChar('\r'), QChar('\n'));
    return text;
}

MessageAnswer QtMessageBoxes::show(std::string_view text, MessageButtons buttons, MessageIcon icon,
                                   std::string_view title) {
    if (buttons == MessageButtons::YesNo) {
        YesNoBox box(qtIcon(icon), displayText(title), displayText(text), QMessageBox::NoButton,
                     QApplication::activeWindow());
        // CustomizeWindowHint makes the explicit hints count, so clearing the close-button hint
        // removes the button from the frame.
        box.setWindowFlags(box.windowFlags() | Qt::CustomizeWindowHint);
        box.setWindowFlag(Qt::WindowCloseButtonHint, false);
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        // Yes is the default button, so Enter answers Yes.
        box.setDefaultButton(QMessageBox::Yes);
        // Escape and closing are blocked, so exec() ends through Yes or No; any other result maps
        // to No.
        return box.exec() == QMessageBox::Yes ? MessageAnswer::Yes : MessageAnswer::No;
    }
    // Every button choice other than YesNo shows only OK, and the answer is always Ok.
    QMessageBox box(qtIcon(icon), displayText(title), displayText(text), QMessageBox::NoButton,
                    QApplication::activeWindow());
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return MessageAnswer::Ok;
}

void QtRandom::seed(double value) {
    // The double's 64 bits are split into two 32-bit words, so every bit of the value feeds the
    // seed, not just its integer part.
    const auto bits = std::bit_cast<std::uint64_t>(value);
    std::seed_seq sequence{static_cast<std::uint32_t>(bits),
                           static_cast<std::uint32_t>(bits >> 32)};
    generator_.seed(sequence);
}

float QtRandom::next() {
    // The top bits of one draw, scaled: a distribution over float may round up to 1.
    const std::uint32_t draw = generator_() >> (32 - kRandomBits);
    // Example: draw 0xFFFFFF gives 16777215/16777216, exactly representable and just below 1; draw
    // 0 gives 0.
    return static_cast<float>(draw) / static_cast<float>(1u << kRandomBits);
}

QtEventPump::QtEventPump(std::chrono::microseconds minimumInterval)
    : minimumInterval_(minimumInterval) {}

// With a zero or negative interval every call runs. Otherwise the first call runs, and later calls
// run only once the interval has passed since the last call that ran. Example: with 10 ms and
// calls at 0, 4 and 12 ms, the calls at 0 and 12 run and the call at 4 returns false.
bool QtEventPump::passDue() {
    if (minimumInterval_.count() > 0) {
        const auto now = std::chrono::steady_clock::now();
        if (hasRun_ && now - lastRun_ < minimumInterval_) {
            return false;
        }
        lastRun_ = now;
        hasRun_ = true;
    }
    return true;
}

void QtEventPump::processPendingEvents() {
    if (passDue()) {
        QCoreApplication::processEvents();
    }
}

// showUpdates runs before processEvents and only on calls that pass the throttle, so a skipped
// call shows nothing.
void QtEventPump::processPendingEventsShowing(const std::function<void()>& showUpdates) {
    if (passDue()) {
        showUpdates();
        QCoreApplication::processEvents();
    }
}

}  // namespace vorlin
