#include "app/SplashDeadline.h"

#include "kit/AppState.h"
#include "platform/clock.h"
#include "platform/ui_services.h"

namespace vorlin {

SplashDeadline::SplashDeadline(Clock& clock, EventPump& waitingEvents, AppState& state)
    : clock_(clock), waitingEvents_(waitingEvents), state_(state) {}

void SplashDeadline::set() {
    state_.SplashDeadline = clock_.monotonicNow() + kSplashHold;
}

void SplashDeadline::WaitForSplashDeadline() {
    do {
        waitingEvents_.processPendingEvents();
    } while (clock_.monotonicNow() < state_.SplashDeadline);
}

}  // namespace vorlin
