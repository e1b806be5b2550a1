#pragma once
// The wire protocol between an archive's reader (client/) and the helper program
// vorlin-archive-reader (helper/), over one socket: the helper's standard input and output.
//
// The limits below are the helper's arguments (helperArguments). For each outer file the client
// sends one byte, kRequest, with the file's descriptor attached (SCM_RIGHTS); the helper opens
// nothing. The helper answers with records,
// each a type byte, a 4-byte little-endian length and that many bytes:
//   'B' a member begins: its declared size (8 bytes, all ones when unknown) and its name chain;
//   'D' the member's next bytes (at most kMaxChunk);
//   'E' the member ends: one reason byte, kNone when it was read whole;
//   'N' a member not searched: one reason byte and its name chain (a chain ending in an empty
//       name stands for the rest of that archive);
//   'Z' the outer file is done: one byte, 1 when it was read as an archive.
// A name chain is a 4-byte count and, per name, a 4-byte length and the name's raw bytes, from
// the outermost member in: the names are never converted, so a name is shown as the archive
// holds it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlin::archive {

using NameChain = std::vector<std::string>;

// Why a member (or the rest of an archive) was not searched.
enum class Reason : std::uint8_t {
    kNone = 0,
    kEncrypted,
    kTooLarge,        // larger than the member limit
    kTooDeep,         // an archive deeper than the depth limit: its members are not searched
    kTooManyMembers,  // past the member limit
    kScanSizeLimit,   // past the limit on expanded bytes of one outer file
    kUnsupported,     // a compression method the library cannot read
    kDamaged,
    kHelperFailed,  // the helper crashed, could not start or could not be confined
    kTimedOut,      // the helper ran out of processor time
};

std::string_view reasonText(Reason reason);

// The limits of one outer file. The defaults are documented in fileprobe's man page.
struct Limits {
    std::uint64_t maxScanSize = std::uint64_t{1} << 30;    // expanded bytes in all
    std::uint64_t maxFileSize = std::uint64_t{256} << 20;  // bytes of one member
    std::uint64_t maxFiles = 100000;                       // members
    std::uint64_t maxRecursion = 8;  // levels of archives opened, the outer file the first
    std::uint64_t cpuSeconds = 60;   // processor time
};

inline constexpr char kRequest = 'R';
inline constexpr std::size_t kMaxChunk = 64 * 1024;
inline constexpr std::uint64_t kUnknownSize = ~std::uint64_t{0};
// Bounds a record the client takes: a chunk, or a chain of names (a name is at most 64 KiB).
inline constexpr std::size_t kMaxRecord = 4 * 1024 * 1024;

// The helper's arguments after its program name, and back; nullopt when they are malformed.
std::vector<std::string> helperArguments(const Limits& limits);
std::optional<Limits> limitsFromArguments(const std::vector<std::string_view>& arguments);

std::string record(char type, std::string_view payload);
std::string encodeChain(const NameChain& chain);
// Reads a chain from the front of `bytes`; nullopt when it is malformed.
std::optional<NameChain> decodeChain(std::string_view bytes);

void putU32(std::string& out, std::uint32_t value);
void putU64(std::string& out, std::uint64_t value);
std::uint32_t getU32(std::string_view bytes);
std::uint64_t getU64(std::string_view bytes);

}  // namespace vorlin::archive
