#pragma once
// A window scanner whose library gives up on one window, as on a scan error: the hits found up
// to then come with the error.
#include <cstdint>

#include "engine/matcher.h"

namespace vorlin::testing {

class FailingScanner : public WindowScanner {
  public:
    // Fails the scan of the `failingScan`-th window it is given (counted from 1).
    FailingScanner(const Matcher& matcher, int failingScan)
        : WindowScanner(matcher), failingScan_(failingScan) {}

    const ScanResult& scan(std::span<const char> window, MatchMode mode) override {
        result_ = WindowScanner::scan(window, mode);
        if (++scans_ == failingScan_) {
            result_.error = scanFailure(kOutOfMemory);
        }
        return result_;
    }

    static constexpr int kOutOfMemory = -2;  // Hyperscan's HS_NOMEM

  private:
    int failingScan_;
    int scans_ = 0;
    ScanResult result_;
};

}  // namespace vorlin::testing
