/*
 * Keeps copies of a file's bytes at three fixed offsets, filled piecewise as windows arrive
 * through feed. looksLikeArchive then compares them with known leading signatures and the tar and
 * ISO 9660 markers.
 */
#include "archive_reader/protocol/archive_sniffer.h"

#include <algorithm>
#include <string_view>

namespace vorlin::archive {
namespace {

template <std::size_t N>
void copyAt(std::array<char, N>& into, std::uint64_t at, std::span<const char> bytes,
            std::uint64_t offset) {
    // Copies only the overlap of the window [offset, end) with [at, at + N), so a slot split
    // across two windows is filled over two calls and a slot never reached stays zero.
    const std::uint64_t end = offset + bytes.size();
    for (std::uint64_t i = std::max(at, offset); i < std::min(at + N, end); ++i) {
        into[i - at] = bytes[i - offset];
    }
}

bool startsWith(const std::array<char, 8>& head, std::string_view magic) {
    return std::string_view(head.data(), magic.size()) == magic;
}

}  // namespace

void ArchiveSniffer::feed(std::span<const char> bytes, std::uint64_t offset) {
    copyAt(head_, 0, bytes, offset);
    copyAt(tarMagic_, 257, bytes, offset);
    copyAt(isoMagic_, 32769, bytes, offset);
}

bool ArchiveSniffer::looksLikeArchive() const {
    using namespace std::string_view_literals;
    for (const std::string_view magic :
         {"PK\x03\x04"sv, "PK\x05\x06"sv, "PK\x07\x08"sv, "7z\xbc\xaf\x27\x1c"sv, "Rar!\x1a\x07"sv,
          "MSCF"sv, "MZ"sv, "\x1f\x8b"sv, "BZh"sv,
          "\xfd"
          "7zXZ\x00"sv}) {
        if (startsWith(head_, magic)) {
            return true;
        }
    }
    return std::string_view(tarMagic_.data(), 5) == "ustar" ||
           std::string_view(isoMagic_.data(), 5) == "CD001";
}

}  // namespace vorlin::archive
