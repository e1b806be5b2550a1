#pragma once
#include <chrono>

namespace vorlin {

struct LocalDateTime {
    int year, month, day;      // month 1-12, day 1-31
    int hour, minute, second;  // hour 0-23
};

class Clock {
  public:
    virtual ~Clock() = default;
    virtual LocalDateTime localNow() = 0;
    // Seconds since local midnight, with fractions: the reading that seeds random numbers.
    virtual double secondsSinceMidnight() = 0;
    // A clock that never jumps and runs on across midnight, for deadlines.
    virtual std::chrono::steady_clock::time_point monotonicNow() = 0;
};

}  // namespace vorlin
