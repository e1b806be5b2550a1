/*
 * Builds deterministic benchmark input: a byte sample read from host libraries, and signature
 * lists drawn from one seeded SplitMix64. systemLibraries picks and de-duplicates the files, and
 * readSample concatenates capped prefixes of them. makeSignatures mixes random texts with runs cut
 * from that sample, so the sample must exist first, and the same inputs give the same list.
 */
#include "bench/bench_data.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <stdexcept>
#include <utility>

namespace vorlin::bench {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kSignatureSeed = 0x5eed'0f'5157a7ull;

// A printable run cut for an occurring signature must be at least this long, which keeps out the
// short runs that machine code produces everywhere ("AWAVAUATUSH" and the like).
constexpr std::size_t kMinOccurringRun = 12;

// Within a random signature: about one character in eight is a blank, one in twelve a digit.
constexpr std::uint64_t kBlankOneIn = 8;
constexpr std::uint64_t kDigitOneIn = 12;

bool isPrintable(char c) {
    return c >= 0x20 && c <= 0x7e;
}

char randomCase(char c, SplitMix64& random) {
    if (c >= 'a' && c <= 'z' && random.below(2) == 0) {
        return static_cast<char>(c - 'a' + 'A');
    }
    if (c >= 'A' && c <= 'Z' && random.below(2) == 0) {
        return static_cast<char>(c - 'A' + 'a');
    }
    return c;
}

std::string randomSignature(std::size_t length, SplitMix64& random) {
    std::string text;
    while (text.size() < length) {
        // A blank is allowed only after the first character, before the last one and not after
        // another blank, so a signature never starts or ends with a blank or holds two in a row.
        const bool inside = !text.empty() && text.size() + 1 < length && text.back() != ' ';
        if (inside && random.below(kBlankOneIn) == 0) {
            text += ' ';
        } else if (random.below(kDigitOneIn) == 0) {
            text += static_cast<char>('0' + random.below(10));
        } else {
            text += randomCase(static_cast<char>('a' + random.below(26)), random);
        }
    }
    return text;
}

// The first printable run of at least kMinOccurringRun bytes at or after a random offset of
// `sample` (wrapping round once), cut to `length` bytes, in random letter case.
std::string occurringSignature(std::string_view sample, std::size_t length, SplitMix64& random) {
    const std::size_t start = random.below(sample.size());
    std::size_t run = 0;
    for (std::size_t step = 0; step < sample.size(); ++step) {
        const std::size_t at = (start + step) % sample.size();
        if (at == 0) {
            run = 0;  // a run does not wrap round the end of the sample
        }
        run = isPrintable(sample[at]) ? run + 1 : 0;
        if (run == kMinOccurringRun) {
            // The run's first byte: reaching 12 at position 20 gives 9. The cut then extends while
            // bytes stay printable, up to `length`, so it is shorter than `length` when the run
            // ends first.
            const std::size_t runStart = at + 1 - run;
            std::size_t end = runStart;
            while (end < sample.size() && end - runStart < length && isPrintable(sample[end])) {
                ++end;
            }
            std::string text(sample.substr(runStart, end - runStart));
            for (char& c : text) {
                c = randomCase(c, random);
            }
            return text;
        }
    }
    throw std::runtime_error("the sample holds no printable run to cut a signature from");
}

}  // namespace

std::uint64_t SplitMix64::next() {
    // Each call advances the state by a fixed step and mixes the result, so the sequence depends
    // only on the seed.
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

std::vector<fs::path> systemLibraries(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (entry.is_regular_file() && !entry.is_symlink() &&
            entry.path().filename().string().find(".so") != std::string::npos) {
            files.push_back(entry.path());
        }
    }
    // Sorting first means the path kept for each inode is the first by name, whatever the
    // directory order.
    std::sort(files.begin(), files.end());
    std::set<std::pair<dev_t, ino_t>> seen;
    std::erase_if(files, [&seen](const fs::path& file) {
        struct stat info {};
        // stat follows links, and a file it cannot stat is dropped; insert fails for an inode
        // already seen, which removes the later name.
        return ::stat(file.c_str(), &info) != 0 || !seen.insert({info.st_dev, info.st_ino}).second;
    });
    return files;
}

std::string readSample(const std::vector<fs::path>& files, std::size_t totalBytes,
                       std::size_t perFileBytes) {
    std::string sample;
    sample.reserve(totalBytes);
    for (const fs::path& file : files) {
        if (sample.size() >= totalBytes) {
            break;
        }
        std::ifstream in(file, std::ios::binary);
        // With totalBytes 10 and perFileBytes 4, three files give 4, 4 and 2 bytes.
        const std::size_t want = std::min(perFileBytes, totalBytes - sample.size());
        const std::size_t before = sample.size();
        sample.resize(before + want);
        in.read(sample.data() + before, static_cast<std::streamsize>(want));
        // Shrinks back to what was actually read: a short file, or one that failed to open, adds
        // only its gcount bytes.
        sample.resize(before + static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    }
    return sample;
}

std::vector<std::string> makeSignatures(std::size_t count, std::string_view sample) {
    // One generator serves every signature, so each length and text depends on all draws before
    // it, and the list for a count is a prefix of the list for a larger count.
    SplitMix64 random(kSignatureSeed);
    std::vector<std::string> signatures;
    signatures.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t length =
            kMinSignatureLength + random.below(kMaxSignatureLength - kMinSignatureLength + 1);
        // Indices 3, 100, 197 and so on are cut from the sample.
        signatures.push_back(i % kOccurringEvery == kOccurringOffset
                                 ? occurringSignature(sample, length, random)
                                 : randomSignature(length, random));
    }
    return signatures;
}

}  // namespace vorlin::bench
