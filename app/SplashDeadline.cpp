/*
 * Keeps the splash window up for kSplashHold. set stores the deadline and WaitForSplashDeadline
 * pumps events until the monotonic clock passes it; without set, the zero deadline ends the wait
 * after one pass.
 */
#include "app/SplashDeadline.h"

#include "platform/clock.h"
#include "platform/ui_services.h"

namespace vorlin {

SplashDeadline::SplashDeadline(Clock& clock, EventPump& waitingEvents)
    : clock_(clock), waitingEvents_(waitingEvents) {}

void SplashDeadline::set() {
    deadline_ = clock_.monotonicNow() + kSplashHold;
}

void SplashDeadline::WaitForSplashDeadline() {
    do {
        waitingEvents_.processPendingEvents();
    } while (clock_.monotonicNow() < deadline_);
}

}  // namespace vorlin
