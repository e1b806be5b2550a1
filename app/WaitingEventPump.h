#pragma once
// An event pump for loops that wait for a moment in time: each call runs the pending events and,
// when none is pending, sleeps until one arrives or a short time has passed. The loop thus
// answers input, timers and repaints at once without keeping a processor busy in between.
#include <QTimer>
#include <chrono>

#include "platform/ui_services.h"

namespace vorlin {

class WaitingEventPump : public EventPump {
  public:
    // The longest sleep of one call; it bounds how late the loop notices its moment.
    static constexpr std::chrono::milliseconds kLongestWait{10};

    WaitingEventPump();
    void processPendingEvents() override;

  private:
    QTimer wake_;
};

}  // namespace vorlin
