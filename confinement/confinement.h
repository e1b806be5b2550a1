#pragma once
// Confinement for a helper program that parses untrusted input: what it may still do once it
// reads that input. The image reader uses it; any other helper can, with its own Rules.
//
// It comes in two steps. confineForOpening(), before a byte of the input is read, sets all of
// the below except that it still lets the helper open files for reading, and only those beside
// the input (Landlock, where the kernel has it): the image reader opens every file of its image
// then, the pieces of a split image and an E01's segments by the names libtsk and libewf give
// them, a VMDK's extents by the names its descriptor gives them. Once they are open, confine()
// takes away opening as well, before anything is parsed, so that a fault in a parser that the
// input exploits holds no more than the open files and the descriptors the helper writes to:
//   - no capabilities, even when run by root (the bounding and ambient sets emptied too);
//   - no new privileges (PR_SET_NO_NEW_PRIVS), so that nothing it could start gains any;
//   - a Landlock rule set that handles every file-system right the kernel's Landlock knows and
//     grants none (where the kernel has no Landlock, the filter below alone refuses opens);
//   - a seccomp filter that allows the system calls listed in confinement.cpp (and the Rules'
//     extra ones) and kills the process on any other (open, socket, execve, fork, ptrace, a
//     signal to another process); writes go to the Rules' descriptors only;
//   - resource limits: address space, processor time per request, no file writes, no core.
//
// The sanitizer builds (VORLIN_LENIENT_CONFINEMENT) keep the filter but let a refused call fail
// with EPERM instead of killing, and set no address-space limit: the sanitizers reserve terabytes
// of it, and a report of theirs must still reach standard error.
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorlin::confinement {

struct Limits {
    // The helper's whole address space, in bytes; none when unset.
    std::optional<std::uint64_t> addressSpace;
    // Processor seconds until the first grantCpuSeconds(), and then for each grant.
    unsigned cpuSeconds = 30;
};

struct Rules {
    // The descriptors the helper may write to (its replies and the reasons for its user); a write
    // to any other is refused.
    std::vector<int> writableDescriptors{STDOUT_FILENO, STDERR_FILENO};
    // System calls allowed beyond confinement.cpp's list, by name, for a helper that needs them.
    std::vector<std::string> extraCalls;
    Limits limits;
    bool landlock = true;  // false only in tests: the filter alone must then refuse every open
};

// The first step, for the input at `inputPath`: the files beside it (or it alone, a disk) stay
// readable. Empty when it is in force; otherwise why not, and then the helper must read nothing of
// the input.
std::string confineForOpening(const Rules& rules, const std::string& inputPath);

// The second step: nothing more is opened. Empty when it is in force; otherwise why not, and then
// the helper must parse nothing of the input.
std::string confine(const Rules& rules);

// Gives the next request its own processor seconds, counted from what was used so far.
void grantCpuSeconds(unsigned seconds);

// Ends the process at once when the other end of `socket` (the helper's client) closes or its
// process ends, even while the working thread is stuck: a thread of its own waits for that.
bool dieWithClient(int socket);

}  // namespace vorlin::confinement
