/*
 * Tells where a span of a sparse VMDK disk's bytes lies in its extent file. sparseVmdkPlaces
 * checks the header at byte 0 and the grain directories, then builds an ImagePlaces around a
 * SparseVmdkGrains. place() splits a span at grain boundaries, and grainStart() looks up each
 * grain in its grain table. loadTable() reads that table through the directory with readTable()
 * and, where tables are redundant, compares it with the twin copy. The last table loaded and
 * whether it was usable are kept, so spans within one table read it once.
 */
#include "image_drive/reader/containers/vmdk_places.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "image_drive/reader/containers/whole_read.h"
#include "image_drive/reader/little_endian.h"

namespace vorlin::image {
namespace {

constexpr std::uint64_t kSector = 512;
constexpr std::uint32_t kRedundantTables = 1u << 1;
constexpr std::uint32_t kCompressedGrains = 1u << 16;
constexpr std::uint32_t kMarkers = 1u << 17;

// Written as a subtraction so that at + length cannot overflow.
bool fitsInFile(std::uint64_t at, std::uint64_t length, std::uint64_t fileSize) {
    return at <= fileSize && length <= fileSize - at;
}

}  // namespace

SparseVmdkGrains::SparseVmdkGrains(int fd, std::uint64_t fileSize, std::uint64_t directoryAt,
                                   std::uint64_t twinDirectoryAt, std::uint64_t directoryEntries,
                                   std::uint32_t grainBytes, std::uint32_t tableEntries)
    : fd_(fd),
      fileSize_(fileSize),
      directoryAt_(directoryAt),
      twinDirectoryAt_(twinDirectoryAt),
      directoryEntries_(directoryEntries),
      grainBytes_(grainBytes),
      tableEntries_(tableEntries) {}

bool SparseVmdkGrains::place(std::uint64_t offset, std::uint64_t length, std::uint64_t fileOffset,
                             std::vector<Run>& out) {
    // Each piece stays inside one grain; a grain with no place fails the whole span.
    while (length > 0) {
        const std::uint64_t grain = offset / grainBytes_;
        const std::uint64_t within = offset % grainBytes_;
        const std::uint64_t piece = std::min<std::uint64_t>(length, grainBytes_ - within);
        std::uint64_t grainAt = 0;
        if (!grainStart(grain, grainAt) || !fitsInFile(grainAt + within, piece, fileSize_)) {
            return false;
        }
        appendRun(out, {fileOffset, grainAt + within, piece});
        offset += piece;
        fileOffset += piece;
        length -= piece;
    }
    return true;
}

// Where grain `grain` starts in the file; false when it has no place there (not allocated,
// zeroed, or its table unreadable or not agreed on).
bool SparseVmdkGrains::grainStart(std::uint64_t grain, std::uint64_t& at) {
    const std::uint64_t table = grain / tableEntries_;
    if (table != lastTable_) {
        lastTableUsable_ = loadTable(table);
        lastTable_ = table;
    }
    if (!lastTableUsable_) {
        return false;
    }
    // Grain table entries are four-byte little-endian sector numbers.
    const std::uint64_t entry = littleEndian(table_.data() + 4 * (grain % tableEntries_), 4);
    if (entry <= 1) {
        return false;  // 0: not allocated (zeros, or the parent's); 1: a zeroed grain
    }
    at = entry * kSector;
    return true;
}

bool SparseVmdkGrains::loadTable(std::uint64_t table) {
    if (table >= directoryEntries_ || !readTable(directoryAt_, table, table_)) {
        return false;
    }
    // Without a redundant directory, twinDirectoryAt_ is 0 and the primary table stands alone;
    // otherwise both copies must match byte for byte.
    return twinDirectoryAt_ == 0 ||
           (readTable(twinDirectoryAt_, table, twinTable_) && twinTable_ == table_);
}

// Reads grain table `table` as the directory at `directoryAt` places it; false when that entry
// names none (sparse) or one past the file's end.
bool SparseVmdkGrains::readTable(std::uint64_t directoryAt, std::uint64_t table,
                                 std::vector<std::uint8_t>& into) {
    std::array<std::uint8_t, 4> entry{};
    if (!readWholeAt(fd_, entry.data(), entry.size(), directoryAt + 4 * table)) {
        return false;
    }
    // The directory entry counts sectors; 0 names no table.
    const std::uint64_t tableAt = littleEndian(entry.data(), 4) * kSector;
    into.resize(std::size_t{4} * tableEntries_);
    return tableAt != 0 && fitsInFile(tableAt, into.size(), fileSize_) &&
           readWholeAt(fd_, into.data(), into.size(), tableAt);
}

std::unique_ptr<ImagePlaces> sparseVmdkPlaces(int fd, std::uint64_t fileSize,
                                              std::uint64_t diskSize) {
    std::array<std::uint8_t, 512> header{};
    if (fileSize < header.size() || !readWholeAt(fd, header.data(), header.size(), 0) ||
        std::memcmp(header.data(), "KDMV", 4) != 0) {
        return nullptr;
    }
    const std::uint64_t version = littleEndian(header.data() + 4, 4);
    const auto flags = static_cast<std::uint32_t>(littleEndian(header.data() + 8, 4));
    const std::uint64_t capacity = littleEndian(header.data() + 12, 8);  // sectors
    const std::uint64_t grainSectors = littleEndian(header.data() + 20, 8);
    const std::uint64_t tableEntries = littleEndian(header.data() + 44, 4);
    const std::uint64_t twinDirectory = littleEndian(header.data() + 48, 8);  // sectors
    const std::uint64_t directory = littleEndian(header.data() + 56, 8);      // sectors
    const std::uint64_t compression = littleEndian(header.data() + 77, 2);
    // Rejects versions outside 1 to 3, compressed or marker-carrying layouts, zero or
    // non-power-of-two grains, and sizes past the bounds. Comparing capacity with diskSize /
    // kSector first keeps capacity * kSector from overflowing.
    if (version < 1 || version > 3 || (flags & (kCompressedGrains | kMarkers)) != 0 ||
        compression != 0 || grainSectors == 0 || grainSectors > kMaxVmdkGrainBytes / kSector ||
        (grainSectors & (grainSectors - 1)) != 0 || tableEntries == 0 ||
        tableEntries > kMaxVmdkTableEntries || capacity > diskSize / kSector ||
        capacity * kSector != diskSize) {
        return nullptr;
    }
    const std::uint64_t grainBytes = grainSectors * kSector;
    const std::uint64_t tableSpan = grainBytes * tableEntries;
    // The directory has one entry per table span, rounded up. For example, 64 KiB grains and 512
    // entries give 32 MiB per table, so a 100 MiB disk needs 4 entries.
    const std::uint64_t directoryEntries = diskSize / tableSpan + (diskSize % tableSpan != 0);
    const auto directoryFits = [&](std::uint64_t at) {
        // Comparing the sector number with fileSize / kSector first keeps at * kSector from
        // overflowing.
        return at != 0 && at <= fileSize / kSector &&
               fitsInFile(at * kSector, 4 * directoryEntries, fileSize);
    };
    const bool redundant = (flags & kRedundantTables) != 0;
    if (!directoryFits(directory) || (redundant && !directoryFits(twinDirectory))) {
        return nullptr;
    }
    // Offsets are passed in bytes; a twin offset of 0 tells SparseVmdkGrains to use one directory.
    return std::make_unique<ImagePlaces>(
        diskSize,
        SparseVmdkGrains(fd, fileSize, directory * kSector, redundant ? twinDirectory * kSector : 0,
                         directoryEntries, static_cast<std::uint32_t>(grainBytes),
                         static_cast<std::uint32_t>(tableEntries)));
}

}  // namespace vorlin::image
