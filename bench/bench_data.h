#pragma once
// Test data shared by the benchmarks: real executable bytes from the host's libraries, and
// signature lists shaped like a real database (mixed-case names of 6 to 24 characters that mostly
// do not occur in ordinary files, plus a few that do). Everything is deterministic, so two runs
// on the same machine measure the same work.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vorlin::bench {

// Where the executable bytes come from: the shared libraries of the host.
inline constexpr std::string_view kSystemLibraryFolder = "/usr/lib/x86_64-linux-gnu";

// Signatures are this long, in bytes.
inline constexpr std::size_t kMinSignatureLength = 6;
inline constexpr std::size_t kMaxSignatureLength = 24;

// Every signature at an index i with i % kOccurringEvery == kOccurringOffset is cut from the
// sample, so it occurs there; all others are random texts. With 10 signatures one occurs.
inline constexpr std::size_t kOccurringEvery = 97;
inline constexpr std::size_t kOccurringOffset = 3;

// Regular files directly in `folder` whose name holds ".so", one per inode (hard links would
// repeat the same bytes), in name order.
std::vector<std::filesystem::path> systemLibraries(
    const std::filesystem::path& folder = std::filesystem::path(kSystemLibraryFolder));

// Up to `totalBytes` from the front of `files`, in order, at most `perFileBytes` from each, so
// no single large library dominates the mix.
std::string readSample(const std::vector<std::filesystem::path>& files, std::size_t totalBytes,
                       std::size_t perFileBytes);

// `count` signatures as described above. `sample` must hold printable runs of at least
// kMinSignatureLength bytes (any executable does).
std::vector<std::string> makeSignatures(std::size_t count, std::string_view sample);

// A small deterministic generator (SplitMix64): the standard distributions differ between
// library versions, this does not.
class SplitMix64 {
  public:
    explicit SplitMix64(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next();
    // Uniform enough in [0, bound) for test data.
    std::uint64_t below(std::uint64_t bound) { return next() % bound; }

  private:
    std::uint64_t state_;
};

}  // namespace vorlin::bench
