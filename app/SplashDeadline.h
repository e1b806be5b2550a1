#pragma once
// SplashDeadline: 15 seconds after start-up on the monotonic clock, so that a start shortly
// before midnight, or a change of the wall clock, neither shortens nor stretches the wait.
#include <chrono>

namespace vorlin {

class Clock;
class EventPump;

class SplashDeadline {
  public:
    // How long the splash window stays up at least.
    static constexpr std::chrono::seconds kSplashHold{15};

    // `waitingEvents` processes pending events and, when none is pending, waits briefly for
    // one, so that the wait does not keep a processor busy.
    SplashDeadline(Clock& clock, EventPump& waitingEvents);

    // Start-up: the deadline is now plus kSplashHold.
    void set();
    // Processes pending events, then compares the clock with the deadline, until the deadline
    // is reached. Events are processed at least once, even long after the deadline.
    void WaitForSplashDeadline();

  private:
    Clock& clock_;
    EventPump& waitingEvents_;
    std::chrono::steady_clock::time_point deadline_{};
};

}  // namespace vorlin
