#pragma once
// Places (image_places.h) in a monolithic sparse VMDK: one extent file that carries its own
// descriptor ("KDMV"), as VMware and qemu-img make them. From its header, its grain directory and
// its grain tables, read by the reader itself: libvmdk copies every grain through a cache of its
// own, and the client holds only this file, so the grains it holds as they are can be read there.
// Everything is checked against the file's size and libvmdk's idea of the disk; a VMDK that does
// not check out (compressed grains, markers, a directory at the end as in a stream-optimized
// file, sizes past the bounds below) has no places, and grains not allocated, zeroed or placed
// past the file's end have none either: libvmdk reads those. Where the header asks for the
// redundant directory as well, a grain table is used only where both copies agree, so that the
// places never depend on which of the two libvmdk follows.
#include <cstdint>
#include <memory>

#include "image_drive/reader/containers/image_places.h"

namespace vorlin::image {

// The largest grain the layout is read for (VMware's are 64 KiB) and the most entries a grain
// table may have (VMware's have 512): one table is kept in memory at a time.
inline constexpr std::uint64_t kMaxVmdkGrainBytes = 32u << 20;
inline constexpr std::uint32_t kMaxVmdkTableEntries = 4096;

// Null when the file open at `fd` (`fileSize` bytes, a disk of `diskSize` bytes as libvmdk reads
// it) is not a sparse VMDK extent whose places can be told.
std::unique_ptr<ImagePlaces> sparseVmdkPlaces(int fd, std::uint64_t fileSize,
                                              std::uint64_t diskSize);

}  // namespace vorlin::image
