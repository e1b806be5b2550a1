#pragma once
// What the image reader may still do once it reads a disk image: the confinement library's
// rules (confinement/confinement.h) with the reader's own limits.
#include <cstdint>

#include "confinement/confinement.h"
#include "image_drive/protocol/image_limits.h"

namespace vorlin::image {

// What one request may cost the reader in memory: the bounds of image_limits.h, past which a
// folder is refused before it is built. A request that still runs out of memory fails: a crash
// to the client, which reports the folder or file as unreadable.
inline constexpr std::uint64_t kRequestMemoryBound = kMaxRequestBytes;
// What the reader holds apart from any request: its program and libraries (about 60 MB mapped,
// most of it never touched), libtsk's image cache (2 MiB), libewf's and libvmdk's chunk caches,
// the state of the files the client keeps open (at most 256), and the thread stacks.
inline constexpr std::uint64_t kReaderBaseAddressSpace = std::uint64_t{256} << 20;
// About 608 MiB; a reader measured at most 36 MB.
inline constexpr std::uint64_t kReaderAddressSpaceLimit =
    kReaderBaseAddressSpace + kRequestMemoryBound;

// Processor seconds one request may take. Above the client's own time limit for a request (20 s
// of waiting), so the client normally ends a reader that loops; this ends one whose client does
// not wait for it (a close is not waited for).
inline constexpr unsigned kCpuSecondsPerRequest = 30;

// The reader writes replies to its socket (standard output) and reasons to its error pipe
// (standard error), and needs no system call beyond the library's list.
inline confinement::Rules readerConfinement() {
    confinement::Rules rules;
    rules.limits.addressSpace = kReaderAddressSpaceLimit;
    rules.limits.cpuSeconds = kCpuSecondsPerRequest;
    return rules;
}

}  // namespace vorlin::image
