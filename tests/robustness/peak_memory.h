#pragma once
// The process's peak resident memory, to show that a walk or a search does not grow with what it
// reads. ctest runs every test in a process of its own, so the peak belongs to that one test.
#include <cstdint>

namespace vorlin::testing {

std::uint64_t peakResidentBytes();

inline constexpr std::uint64_t kMegabyte = 1024 * 1024;

}  // namespace vorlin::testing
