#pragma once
// The process's peak resident memory, to show that a walk or a search does not grow with what it
// reads. ctest runs every test in a process of its own, so the peak belongs to that one test.
#include <cstdint>

namespace vorlin::testing {

std::uint64_t peakResidentBytes();

// AddressSanitizer keeps freed blocks in quarantine instead of reusing them, so under it the peak
// grows with everything ever allocated, not with what is held at once, and says nothing here.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kPeakFollowsLiveMemory = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kPeakFollowsLiveMemory = false;
#else
inline constexpr bool kPeakFollowsLiveMemory = true;
#endif
#else
inline constexpr bool kPeakFollowsLiveMemory = true;
#endif

inline constexpr std::uint64_t kMegabyte = 1024 * 1024;

}  // namespace vorlin::testing
