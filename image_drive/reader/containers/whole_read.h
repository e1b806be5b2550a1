#pragma once
// Reading a container's own structures (headers, block and grain tables) from its descriptor.
#include <cstddef>
#include <cstdint>

namespace vorlin::image {

// Reads exactly `length` bytes at byte `at` of `fd`; false when a read fails or the file ends
// first, so that a structure cut short is never taken for one whose missing bytes are zeros.
bool readWholeAt(int fd, void* into, std::size_t length, std::uint64_t at);

}  // namespace vorlin::image
