#pragma once
// FAT's own structures, read by the reader where The Sleuth Kit gives up on them: a file whose
// cluster chain loops or ends early (the library then reads nothing at all), and directory
// entries the library leaves out of a listing (an 8.3 name holding a space or a control
// character, a size past the end of the volume). The format is simple enough to read directly,
// and every step here is bounded by the volume's cluster count.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "image_drive/protocol/image_protocol.h"

namespace vorlin::image {

// Reads `length` bytes at byte `offset` of the file system; false when they cannot all be read.
using FileSystemReader = std::function<bool(std::uint64_t offset, void* into, std::size_t length)>;

struct FatGeometry {
    unsigned bits = 0;               // 12, 16 or 32
    std::uint32_t clusterBytes = 0;  // bytes per cluster
    std::uint64_t fatStart = 0;      // the FAT in use, in bytes from the file system's start
    bool firstFatInUse = true;       // false: FAT32 with mirroring off and another FAT active
    std::uint64_t rootStart = 0;     // FAT12/16's fixed root folder
    std::uint32_t rootBytes = 0;
    std::uint32_t rootCluster = 0;  // FAT32's root folder
    std::uint64_t dataStart = 0;    // cluster 2
    std::uint32_t clusters = 0;     // data clusters: numbers 2 .. clusters + 1
};

// What the reader takes from a FAT boot sector, read once: where libtsk counts the directory
// entries from, and the geometry when the sector describes a volume the reader can follow.
struct FatBootSector {
    std::uint32_t sectorBytes = 0;
    // The first byte after the reserved sectors and the FATs; libtsk numbers FAT's files by
    // where their directory entries lie, counted from here.
    std::uint64_t entriesStart = 0;
    // The FAT type chosen by cluster count as Microsoft documents; nullopt for a boot sector that
    // describes no usable volume (the library's own reads then serve alone).
    std::optional<FatGeometry> geometry;
};

// Nullopt when the sector size is not a whole number of directory entries.
std::optional<FatBootSector> parseFatBootSector(const std::uint8_t (&boot)[512]);

// One 8.3 directory entry and the long name before it, as found in a folder's bytes.
struct FatDirectoryEntry {
    std::uint64_t offset = 0;          // of the 8.3 entry, in bytes from the file system's start
    std::array<std::uint8_t, 32> raw;  // the 8.3 entry as it stands
    std::u16string longName;           // empty when none stands before it (or its checksum fails)
    std::uint8_t attributes() const { return raw[11]; }
    std::uint32_t firstCluster(unsigned bits) const;
    std::uint32_t size() const;
};

class FatStructures {
  public:
    // `volumeBytes`: how much of the file system the image holds; clusters past it are not
    // the volume's.
    FatStructures(FatGeometry geometry, std::uint64_t volumeBytes, FileSystemReader read);

    const FatGeometry& geometry() const { return geometry_; }

    // Where the chain from `first` lies, as runs of whole clusters (fileOffset from 0,
    // imageOffset from the file system's start), up to `size` bytes. `complete` is false when
    // the chain loops, leaves the volume, meets a free or bad cluster, or ends before `size`.
    // At most `maxRuns` runs are kept: a chain cut into more pieces counts as incomplete.
    // For a folder (`folder` true) the end of the chain is its normal end and `size` only a
    // bound; `complete` is then false when the bound cut it short.
    std::vector<Run> chain(std::uint32_t first, std::uint64_t size, std::size_t maxRuns,
                           bool folder, bool& complete);

    // The live entries of a folder (nullopt `first`: the root), "." and ".." and labels left
    // out, in the order they stand; at most `maxBytes` of the folder are read.
    std::vector<FatDirectoryEntry> entries(std::optional<std::uint32_t> first,
                                           std::uint64_t maxBytes, bool& complete);

  private:
    std::optional<std::uint32_t> next(std::uint32_t cluster);

    FatGeometry geometry_;
    FileSystemReader read_;
};

}  // namespace vorlin::image
