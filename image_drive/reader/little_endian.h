#pragma once
// Little-endian numbers in on-disk structures (FAT's boot sector and entries, NTFS's file records,
// VMDK's header and tables), read byte by byte: any alignment and any host byte order will do.
#include <cstddef>
#include <cstdint>

namespace vorlin::image {

// The `width`-byte number (at most 8) at `at`.
inline std::uint64_t littleEndian(const std::uint8_t* at, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = width; i-- > 0;) {
        value = (value << 8) | at[i];
    }
    return value;
}

inline std::uint32_t le16(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(littleEndian(at, 2));
}

inline std::uint32_t le32(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(littleEndian(at, 4));
}

}  // namespace vorlin::image
