#pragma once
// Telling an archive from a plain file by bytes at fixed places, fed from the read windows the
// search reads anyway: no extra read, and a file that is no archive costs a few comparisons.
#include <array>
#include <cstdint>
#include <span>

namespace vorlin::archive {

class ArchiveSniffer {
  public:
    // `offset` is where `bytes` begin in the file (0 for the first window).
    void feed(std::span<const char> bytes, std::uint64_t offset);
    // True when the bytes seen say ZIP, 7z, RAR, cabinet, a program (possibly self-extracting),
    // gzip, bzip2, xz, tar or ISO 9660.
    bool looksLikeArchive() const;
    void reset() { *this = ArchiveSniffer(); }

  private:
    std::array<char, 8> head_{};
    std::array<char, 5> tarMagic_{};  // at 257
    std::array<char, 5> isoMagic_{};  // at 32769
};

}  // namespace vorlin::archive
