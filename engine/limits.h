#pragma once
// Every fixed size of the engine, in one place.
#include <cstddef>
#include <cstdint>

namespace vorlin {

// A file is searched in consecutive read windows of this many bytes; a pattern that begins in
// one window and ends in the next is not found.
inline constexpr std::size_t kReadWindowSize = 32767;

// Longest literal the compiled matcher takes (Hyperscan refuses longer ones). Longer patterns
// that still fit in a read window are searched one at a time; longer still, they can never be
// found and are left out.
inline constexpr std::size_t kMaxCompiledLiteralBytes = 16000;

// Largest signature database read at start-up. Real databases are a few hundred kilobytes; a
// larger file is taken as broken rather than read into memory.
inline constexpr std::uint64_t kMaxDatabaseBytes = 64ull * 1024 * 1024;

// How many of the folders a scan-list build could not list are kept by path; the count goes on
// past them.
inline constexpr std::size_t kUnlistedFoldersKept = 100;

}  // namespace vorlin
