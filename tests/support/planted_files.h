#pragma once
// Files for the tests that search drives and images: the spy programs their databases name, and
// bytes that hold one text at a chosen place among digits, so that nothing but the planted text
// can be found in them (no signature, generic word or ASCII letter of their own).
#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace vorlin::testing {

// The programs the image tests' databases name.
inline const std::vector<std::string> kSignatures = {
    "KeyHarvest Pro", "SilentLedger", "Tapwraith Logger", "Glimmerlog Keystroke Suite",
    "Murmurtrace 98"};

// `size` digits, in a pattern that `seed` shifts.
inline std::string fillerBytes(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>('0' + (i * 7 + seed) % 10);
    }
    return bytes;
}

// Filler `size` long (longer when `text` reaches past it) with `text` at `at`.
inline std::string fileWith(std::size_t size, std::size_t at, const std::string& text,
                            unsigned seed) {
    std::string bytes = fillerBytes(std::max(size, at + text.size()), seed);
    bytes.replace(at, text.size(), text);
    return bytes;
}

// A small program file: `text` at byte 100 of 600.
inline std::string program(const std::string& text, unsigned seed = 1) {
    return fileWith(600, 100, text, seed);
}

}  // namespace vorlin::testing
