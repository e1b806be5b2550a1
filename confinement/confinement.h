#pragma once
// The reader's confinement: what it may still do once it reads a disk image.
//
// It comes in two steps. confineForOpening(), before a byte of the image is read, sets all of
// the below except that it still lets the reader open files for reading, and only those beside
// the image (Landlock, where the kernel has it): the reader opens every file of the image then
// (image_pieces.h), the pieces of a split image and an E01's segments by the names libtsk and
// libewf give them, a VMDK's extents by the names its descriptor gives them. Once they are open,
// confine() takes away opening as well, before any container header or file-system structure is
// parsed, so that a fault in a parser that an image exploits holds no more than the open image
// and the socket to its client:
//   - no new privileges (PR_SET_NO_NEW_PRIVS), so that nothing it could start gains any;
//   - a Landlock rule set that handles every file-system right the kernel's Landlock knows and
//     grants none (where the kernel has no Landlock, the filter below alone refuses opens);
//   - a seccomp filter that allows the system calls listed in confinement.cpp and kills the
//     process on any other (open, socket, execve, fork, ptrace, a signal to another process);
//   - resource limits: address space, processor time per request, no file writes, no core.
//
// The sanitizer builds (VORLIN_LENIENT_CONFINEMENT) keep the filter but let a refused call fail
// with EPERM instead of killing, and set no address-space limit: the sanitizers reserve terabytes
// of it, and a report of theirs must still reach standard error.
#include <cstdint>
#include <string>

#include "platform/image_reader/image_limits.h"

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

struct ConfinementSettings {
    bool landlock = true;  // false only in tests: the filter alone must then refuse every open
    unsigned cpuSecondsPerRequest = kCpuSecondsPerRequest;
};

// The first step, for the image at `imagePath`. Empty when it is in force; otherwise why not, and
// then the reader must read nothing of the image.
std::string confineForOpening(const ConfinementSettings& settings, const std::string& imagePath);

// The second step: nothing more is opened. Empty when it is in force; otherwise why not, and then
// the reader must parse nothing of the image.
std::string confine(const ConfinementSettings& settings);

// Gives the next request its own processor seconds, counted from what was used so far.
void grantRequestCpuTime(unsigned seconds);

// Ends the process at once when the other end of `socket` (the client) closes or its process
// ends, even while the reading thread is stuck: a thread of its own waits for that.
bool watchClient(int socket);

}  // namespace vorlin::image
