#pragma once
// What the sponsor banners read at most from the program folder.
#include <cstddef>
#include <cstdint>

namespace vorlin {

// Longest sponsor link read: the first line of a link file, up to its first carriage return. The
// file itself may be longer; a first line longer than this keeps the previous link.
inline constexpr std::size_t kMaxLinkFileBytes = 64 * 1024;

// Largest sponsor picture read. A banner box shows at most 401 x 89 pixels, a few hundred
// kilobytes even as a 32-bit bitmap; anything far larger is not a banner.
inline constexpr std::uint64_t kMaxBannerPictureBytes = 16ull * 1024 * 1024;

}  // namespace vorlin
