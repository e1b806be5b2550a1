/*
 * Implements Clock from the host: calendar fields come from localtime_r in the process's time
 * zone, the seconds since local midnight combine those fields with CLOCK_REALTIME's nanoseconds,
 * and monotonicNow passes the steady clock through.
 */
#include "platform/host/clock/host_clock.h"

#include <ctime>

namespace vorlin {
namespace {

constexpr int kFirstYear = 1900;  // struct tm counts years from here
constexpr double kNanosecondsPerSecond = 1e9;

std::tm localTime(std::time_t seconds) {
    std::tm fields{};
    localtime_r(&seconds, &fields);
    return fields;
}

}  // namespace

LocalDateTime HostClock::localNow() {
    const std::tm now = localTime(std::time(nullptr));
    return {
        now.tm_year + kFirstYear, now.tm_mon + 1, now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec};
}

// Whole seconds come from the local fields and the fraction from tv_nsec, so 01:02:03 plus
// 500,000,000 ns gives 3600 + 120 + 3 + 0.5 = 3723.5.
double HostClock::secondsSinceMidnight() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const std::tm fields = localTime(now.tv_sec);
    return fields.tm_hour * 3600.0 + fields.tm_min * 60.0 + fields.tm_sec +
           static_cast<double>(now.tv_nsec) / kNanosecondsPerSecond;
}

std::chrono::steady_clock::time_point HostClock::monotonicNow() {
    return std::chrono::steady_clock::now();
}

}  // namespace vorlin
