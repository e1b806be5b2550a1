#pragma once
// SHA-256 (FIPS 180-4), for naming and checking the compiled-database cache's entries.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vorlin {

class Sha256 {
  public:
    Sha256();
    void add(std::string_view bytes);
    // Adds a number as eight little-endian bytes, so that lengths separate the texts around them.
    void addNumber(std::uint64_t value);
    std::array<std::uint8_t, 32> finish();
    // The digest as 64 lower-case hex digits.
    std::string finishHex();

  private:
    void block(const std::uint8_t* data);

    std::array<std::uint32_t, 8> state_;
    std::array<std::uint8_t, 64> buffer_{};
    std::size_t buffered_ = 0;
    std::uint64_t length_ = 0;
};

}  // namespace vorlin
