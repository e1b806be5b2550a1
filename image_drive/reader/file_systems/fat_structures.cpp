#include "image_drive/reader/file_systems/fat_structures.h"

#include <algorithm>

#include "image_drive/reader/little_endian.h"
#include "platform/file_system.h"

namespace vorlin::image {
namespace {

constexpr std::size_t kEntryBytes = 32;
constexpr std::uint8_t kLongNamePiece = 0x0F;
constexpr std::uint8_t kDeleted = 0xE5;
// FAT entries as next() gives them, whatever the FAT's width.
constexpr std::uint32_t kBadCluster = 0x0FFFFFF7;
constexpr std::uint32_t kEndOfChain = 0x0FFFFFF8;

std::uint8_t checksum(const std::uint8_t* shortName) {
    std::uint8_t sum = 0;
    for (int i = 0; i < 11; ++i) {
        sum = static_cast<std::uint8_t>(((sum & 1) << 7) + (sum >> 1) + shortName[i]);
    }
    return sum;
}

// The geometry a boot sector describes; nullopt for one that describes no usable volume.
std::optional<FatGeometry> fatGeometry(const std::uint8_t (&boot)[512]) {
    const std::uint32_t sectorBytes = le16(boot + 11);
    const std::uint32_t sectorsPerCluster = boot[13];
    const std::uint32_t reserved = le16(boot + 14);
    const std::uint32_t fats = boot[16];
    const std::uint32_t rootEntries = le16(boot + 17);
    const std::uint32_t totalSectors = le16(boot + 19) != 0 ? le16(boot + 19) : le32(boot + 32);
    const std::uint32_t fatSectors = le16(boot + 22) != 0 ? le16(boot + 22) : le32(boot + 36);
    if (sectorBytes < 512 || sectorBytes > 4096 || (sectorBytes & (sectorBytes - 1)) != 0 ||
        sectorsPerCluster == 0 || (sectorsPerCluster & (sectorsPerCluster - 1)) != 0 ||
        reserved == 0 || fats == 0 || fatSectors == 0) {
        return std::nullopt;
    }
    const std::uint64_t rootSectors =
        (std::uint64_t{rootEntries} * kEntryBytes + sectorBytes - 1) / sectorBytes;
    const std::uint64_t metaSectors = reserved + std::uint64_t{fats} * fatSectors + rootSectors;
    if (totalSectors <= metaSectors) {
        return std::nullopt;
    }
    FatGeometry geometry;
    geometry.clusterBytes = sectorBytes * sectorsPerCluster;
    geometry.clusters =
        static_cast<std::uint32_t>((totalSectors - metaSectors) / sectorsPerCluster);
    geometry.bits = geometry.clusters < 4085 ? 12 : geometry.clusters < 65525 ? 16 : 32;
    geometry.fatStart = std::uint64_t{reserved} * sectorBytes;
    geometry.rootStart = geometry.fatStart + std::uint64_t{fats} * fatSectors * sectorBytes;
    // FAT32 may turn mirroring off (flag 0x80 of the extended flags) and keep only the FAT their
    // low four bits name up to date; Windows then reads that one, whatever FAT #0 says.
    if (geometry.bits == 32) {
        const std::uint32_t flags = le16(boot + 40);
        const std::uint32_t active = flags & 0x0F;
        if ((flags & 0x80) != 0 && active != 0 && active < fats) {
            geometry.fatStart += std::uint64_t{active} * fatSectors * sectorBytes;
            geometry.firstFatInUse = false;
        }
    }
    geometry.rootBytes = geometry.bits == 32 ? 0 : rootEntries * kEntryBytes;
    geometry.rootCluster = geometry.bits == 32 ? le32(boot + 44) : 0;
    geometry.dataStart = metaSectors * sectorBytes;
    // The FAT itself bounds the clusters it can describe.
    const std::uint64_t described = std::uint64_t{fatSectors} * sectorBytes * 8 / geometry.bits;
    geometry.clusters = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(geometry.clusters, described > 2 ? described - 2 : 0));
    return geometry;
}

}  // namespace

std::optional<FatBootSector> parseFatBootSector(const std::uint8_t (&boot)[512]) {
    const std::uint32_t sectorBytes = le16(boot + 11);
    const std::uint32_t reserved = le16(boot + 14);
    const std::uint32_t fats = boot[16];
    const std::uint32_t fatSectors = le16(boot + 22) != 0 ? le16(boot + 22) : le32(boot + 36);
    if (sectorBytes < kEntryBytes || sectorBytes % kEntryBytes != 0) {
        return std::nullopt;
    }
    FatBootSector sector;
    sector.sectorBytes = sectorBytes;
    sector.entriesStart =
        (std::uint64_t{reserved} + std::uint64_t{fats} * fatSectors) * sectorBytes;
    sector.geometry = fatGeometry(boot);
    return sector;
}

std::uint32_t FatDirectoryEntry::firstCluster(unsigned bits) const {
    const std::uint32_t low = le16(raw.data() + 26);
    return bits == 32 ? (low | (le16(raw.data() + 20) << 16)) & 0x0FFFFFFF : low;
}

std::uint32_t FatDirectoryEntry::size() const {
    return le32(raw.data() + 28);
}

FatStructures::FatStructures(FatGeometry geometry, std::uint64_t volumeBytes, FileSystemReader read)
    : geometry_(geometry), read_(std::move(read)) {
    // Clusters past the end of the image hold nothing: they are not counted, which also bounds
    // what a walk of the chain may mark.
    const std::uint64_t held = volumeBytes > geometry_.dataStart
                                   ? (volumeBytes - geometry_.dataStart) / geometry_.clusterBytes
                                   : 0;
    geometry_.clusters =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(geometry_.clusters, held));
}

std::optional<std::uint32_t> FatStructures::next(std::uint32_t cluster) {
    std::uint8_t bytes[4] = {};
    switch (geometry_.bits) {
        case 12: {
            if (!read_(geometry_.fatStart + cluster + cluster / 2, bytes, 2)) {
                return std::nullopt;
            }
            const std::uint32_t pair = le16(bytes);
            const std::uint32_t value = (cluster & 1) != 0 ? pair >> 4 : pair & 0xFFF;
            return value >= 0xFF7 ? value | 0x0FFFF000 : value;
        }
        case 16: {
            if (!read_(geometry_.fatStart + std::uint64_t{cluster} * 2, bytes, 2)) {
                return std::nullopt;
            }
            const std::uint32_t value = le16(bytes);
            return value >= 0xFFF7 ? value | 0x0FFF0000 : value;
        }
        default:
            if (!read_(geometry_.fatStart + std::uint64_t{cluster} * 4, bytes, 4)) {
                return std::nullopt;
            }
            return le32(bytes) & 0x0FFFFFFF;
    }
}

std::vector<Run> FatStructures::chain(std::uint32_t first, std::uint64_t size, std::size_t maxRuns,
                                      bool folder, bool& complete) {
    complete = false;
    std::vector<Run> runs;
    // One bit per cluster of the volume (as the image holds it) finds a loop at its first step.
    std::vector<bool> seen(std::size_t{geometry_.clusters} + 2);
    std::uint64_t covered = 0;
    std::uint32_t cluster = first;
    while (covered < size) {
        if (cluster < 2 || cluster >= std::uint64_t{geometry_.clusters} + 2 || seen[cluster]) {
            return runs;  // out of the volume, or a loop
        }
        seen[cluster] = true;
        const std::uint64_t at =
            geometry_.dataStart + std::uint64_t{cluster - 2} * geometry_.clusterBytes;
        const std::uint64_t length =
            std::min<std::uint64_t>(geometry_.clusterBytes, size - covered);
        // Every cluster of a chain is marked in use: one marked free or bad means the entry or
        // the FAT is damaged, and its bytes are not the file's.
        const std::optional<std::uint32_t> following = next(cluster);
        if (!following || *following == 0 || *following == kBadCluster) {
            return runs;
        }
        if (!runs.empty() && runs.back().imageOffset + runs.back().length == at) {
            runs.back().length += length;
        } else if (runs.size() < maxRuns) {
            runs.push_back({covered, at, length});
        } else {
            return runs;
        }
        covered += length;
        if (*following >= kEndOfChain) {
            // A folder's normal end; a file's only when its size is covered.
            complete = folder || covered >= size;
            return runs;
        }
        cluster = *following;
    }
    // The size (or a folder's bound) was reached before the chain's end: whole for a file (a
    // chain longer than its size is allowed), cut short for a folder.
    complete = !folder;
    return runs;
}

std::vector<FatDirectoryEntry> FatStructures::entries(std::optional<std::uint32_t> first,
                                                      std::uint64_t maxBytes, bool& complete) {
    std::vector<Run> runs;
    complete = true;
    if (!first && geometry_.bits != 32) {
        runs.push_back(
            {0, geometry_.rootStart, std::min<std::uint64_t>(geometry_.rootBytes, maxBytes)});
        complete = geometry_.rootBytes <= maxBytes;
    } else {
        runs = chain(first.value_or(geometry_.rootCluster), maxBytes, maxBytes / 512 + 1, true,
                     complete);
    }
    std::vector<FatDirectoryEntry> found;
    std::u16string longName;
    int expectedPiece = 0;
    std::uint8_t expectedSum = 0;
    std::vector<std::uint8_t> bytes;
    for (const Run& run : runs) {
        bytes.resize(static_cast<std::size_t>(run.length));
        if (!read_(run.imageOffset, bytes.data(), bytes.size())) {
            complete = false;
            return found;
        }
        for (std::size_t at = 0; at + kEntryBytes <= bytes.size(); at += kEntryBytes) {
            const std::uint8_t* entry = bytes.data() + at;
            if (entry[0] == 0) {
                return found;  // nothing is written after the end marker
            }
            if (entry[0] == kDeleted) {
                expectedPiece = 0;
                continue;
            }
            if (entry[11] == kLongNamePiece) {
                const int piece = entry[0] & 0x1F;
                if ((entry[0] & 0x40) != 0) {
                    longName.assign(std::size_t{13} * piece, u'\0');
                    expectedPiece = piece;
                    expectedSum = entry[13];
                }
                if (piece == 0 || piece != expectedPiece || entry[13] != expectedSum) {
                    expectedPiece = 0;
                    continue;
                }
                static constexpr int kPlaces[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
                for (int i = 0; i < 13; ++i) {
                    longName[(piece - 1) * 13 + i] =
                        static_cast<char16_t>(le16(entry + kPlaces[i]));
                }
                --expectedPiece;
                if (expectedPiece == 0) {
                    expectedPiece = -1;  // whole: it belongs to the next 8.3 entry
                }
                continue;
            }
            const bool named = expectedPiece == -1 && checksum(entry) == expectedSum;
            expectedPiece = 0;
            if ((entry[11] & kAttrVolumeLabel) != 0 && (entry[11] & kAttrDirectory) == 0) {
                continue;
            }
            if (entry[0] == '.' &&
                (std::equal(entry + 1, entry + 11, "          ") ||
                 (entry[1] == '.' && std::equal(entry + 2, entry + 11, "         ")))) {
                continue;
            }
            FatDirectoryEntry item;
            item.offset = run.imageOffset + at;
            std::copy(entry, entry + kEntryBytes, item.raw.begin());
            if (named) {
                const std::size_t end = longName.find(u'\0');
                item.longName = longName.substr(0, end);
            }
            found.push_back(std::move(item));
        }
    }
    return found;
}

}  // namespace vorlin::image
