#include "app/WaitingEventPump.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace vorlin {

WaitingEventPump::WaitingEventPump() {
    wake_.setSingleShot(true);
    wake_.setInterval(kLongestWait);
}

void WaitingEventPump::processPendingEvents() {
    // The wake-up timer is itself an event, so the wait for more events ends by then at the latest.
    wake_.start();
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    wake_.stop();
}

}  // namespace vorlin
