#pragma once
// What one request to the image reader may cost, whatever the image claims. A small image can
// describe a huge folder (a cluster chain or an index that claims gigabytes) or a file of 4 GiB;
// these bounds keep the reader's memory to a known size, so that its address-space limit
// (confinement.h) is set from them. A folder past a bound is reported as one that cannot be read,
// never listed in part as if it were whole.
#include <cstddef>
#include <cstdint>

#include "image_drive/protocol/image_protocol.h"

namespace vorlin::image {

// Largest folder the reader lists, as directory data (FAT's 32-byte entries, NTFS's index): 16
// MiB is half a million FAT entries, eight times the 65,536 entries FAT allows, and far beyond
// any real Windows folder.
inline constexpr std::uint64_t kMaxFolderBytes = 16u << 20;
// Most entries one listing holds: 262,144, more than twice the largest folder a user is known to
// keep (100,000 files), and FAT's limit four times over.
inline constexpr std::size_t kMaxFolderEntries = 262144;
// While a listing is built each entry costs at most this much: The Sleuth Kit's copy of the name
// (up to 255 UTF-16 letters as UTF-8), the reader's own entry and the encoded reply.
inline constexpr std::uint64_t kListingCostPerEntry = 1024;
// Entries the reader keeps of the folders it listed, at about kKeptCostPerEntry each; past it
// the kept listings are dropped and read again when needed.
inline constexpr std::size_t kMaxKeptEntries = kMaxFolderEntries;
inline constexpr std::uint64_t kKeptCostPerEntry = 256;
// Most places (runs, image_protocol.h) one listing hands over, over all its files; the files
// past it are listed without them. Each costs at most kListedRunCost while the listing is built
// (the reader's entry, the listed entry and the reply); a kept one counts as a kept entry.
inline constexpr std::size_t kMaxListingRuns = 65536;
inline constexpr std::uint64_t kListedRunCost = 128;
// What one request may cost at most: the largest listing built while the kept ones stay, its
// directory data and its reply (a read, at most kMaxReadLength, costs far less).
inline constexpr std::uint64_t kMaxRequestBytes =
    kMaxFolderEntries * kListingCostPerEntry + kMaxListingRuns * kListedRunCost +
    kMaxKeptEntries * kKeptCostPerEntry + kMaxFolderBytes + kMaxPayload;

}  // namespace vorlin::image
