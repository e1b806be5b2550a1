/*
 * Reads this process's peak resident set size with getrusage and returns it in bytes.
 */
#include "tests/robustness/peak_memory.h"

#include <sys/resource.h>

namespace vorlin::testing {

std::uint64_t peakResidentBytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;  // Linux reports kilobytes
}

}  // namespace vorlin::testing
