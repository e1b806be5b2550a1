#pragma once
#include "platform/clock.h"

namespace vorlin {

// The host's wall clock in the local time zone, and its steady clock for deadlines.
class HostClock : public Clock {
  public:
    LocalDateTime localNow() override;
    double secondsSinceMidnight() override;
    std::chrono::steady_clock::time_point monotonicNow() override;
};

}  // namespace vorlin
