#pragma once
// What the archive reader may still do once it reads an archive: the confinement library's rules
// (confinement/confinement.h) with the helper's own limits. It never opens a file: the outer
// files come as descriptors over its socket, so it is confined before it reads a byte.
#include <cstdint>

#include "archive_reader/protocol/archive_protocol.h"
#include "confinement/confinement.h"

namespace vorlin::archive {

// The program, its libraries and the decoders' state (an LZMA dictionary of a 7z may be large;
// one the limit refuses fails that member as damaged), apart from the copies of nested archives,
// which the limit on expanded bytes bounds.
inline constexpr std::uint64_t kHelperBaseAddressSpace = std::uint64_t{768} << 20;

inline confinement::Rules helperConfinement(const Limits& limits) {
    confinement::Rules rules;
    rules.extraCalls = {"recvmsg"};  // a descriptor arrives with each request
    rules.limits.addressSpace = kHelperBaseAddressSpace + limits.maxScanSize;
    rules.limits.cpuSeconds = static_cast<unsigned>(limits.cpuSeconds);
    return rules;
}

}  // namespace vorlin::archive
