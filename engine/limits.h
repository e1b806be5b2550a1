#pragma once
// Every fixed size of the engine, in one place.
#include <cstddef>
#include <cstdint>

namespace vorlin {

// A file is searched in consecutive read windows of this many bytes; a pattern that begins in
// one window and ends in the next is not found.
inline constexpr std::size_t kReadWindowSize = 32767;

// Largest signature database read at start-up. Real databases are a few hundred kilobytes; a
// larger file is taken as broken rather than read into memory.
inline constexpr std::uint64_t kMaxDatabaseBytes = 64ull * 1024 * 1024;

// Largest sponsor link file read for its first line.
inline constexpr std::size_t kMaxLinkFileBytes = 64 * 1024;

// Largest sponsor picture read. A banner box shows at most 401 x 89 pixels, a few hundred
// kilobytes even as a 32-bit bitmap; anything far larger is not a banner.
inline constexpr std::uint64_t kMaxBannerPictureBytes = 16ull * 1024 * 1024;

// How many of the folders a scan-list build could not list are kept by path; the count goes on
// past them.
inline constexpr std::size_t kUnlistedFoldersKept = 100;

}  // namespace vorlin
