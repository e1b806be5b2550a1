#pragma once
// Places (image_places.h) in a VHD file, fixed or dynamic (not VHDX, not differencing), from
// its footer, its dynamic header, its block allocation table and its blocks' sector bitmaps, read
// by the reader itself: libvhdi reads the disk sector by sector, which costs far more than the
// search, and keeps its layout to itself. The disk's bytes are still read through libvhdi; this
// only tells the client where a file's bytes lie in the VHD file, so that it reads them there.
// Everything is checked against the file's size and libvhdi's idea of the disk; a VHD that does
// not check out, or bytes in a block not allocated or in a sector its bitmap marks as unused,
// have no places.
#include <cstdint>
#include <memory>

#include "image_drive/reader/containers/image_places.h"

namespace vorlin::image {

// The largest block the layout is read for (a VHD's blocks are 2 MiB unless made otherwise);
// its sector bitmap is 64 KiB.
inline constexpr std::uint32_t kMaxVhdBlockBytes = 256u << 20;

// Null when the VHD file open at `fd` (`fileSize` bytes, a disk of `diskSize` bytes as libvhdi
// reads it) is not one whose places can be told.
std::unique_ptr<ImagePlaces> vhdPlaces(int fd, std::uint64_t fileSize, std::uint64_t diskSize);

}  // namespace vorlin::image
