/*
 * Tells where a span of a VHD disk's bytes lies in the VHD file. vhdPlaces checks the footer at
 * the file's end and, for a dynamic disk, the header that the footer points to, then builds an
 * ImagePlaces: a fixed disk needs only its size, and a dynamic one a DynamicVhdBlocks. For each
 * block a span touches, blockStart() reads the allocation table entry and sectorsInUse() reads the
 * sector bitmap before place() adds a run. Every offset taken from the file is checked against
 * fileSize before it is used.
 */
#include "image_drive/reader/containers/vhd_places.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "image_drive/reader/containers/whole_read.h"

namespace vorlin::image {
namespace {

constexpr std::uint64_t kSector = 512;
constexpr std::uint32_t kFixedDisk = 2;
constexpr std::uint32_t kDynamicDisk = 3;
constexpr std::uint32_t kNoBlock = 0xFFFFFFFF;

// Reads `width` bytes from `at` as one big-endian number, the order VHD fields are stored in; the
// calls here keep at + width within N.
template <std::size_t N>
std::uint64_t bigEndian(const std::array<std::uint8_t, N>& bytes, std::size_t at, int width) {
    std::uint64_t value = 0;
    for (int i = 0; i < width; ++i) {
        value = (value << 8) | bytes[at + static_cast<std::size_t>(i)];
    }
    return value;
}

}  // namespace

// The sector bitmap holds one bit per 512-byte sector, rounded up to whole sectors: a 2 MiB block
// has 4096 sectors, so it has 512 bitmap bytes, and its data begins 512 bytes after the block's
// start.
DynamicVhdBlocks::DynamicVhdBlocks(int fd, std::uint64_t fileSize, std::uint64_t tableAt,
                                   std::uint32_t blockBytes)
    : fd_(fd),
      fileSize_(fileSize),
      tableAt_(tableAt),
      blockBytes_(blockBytes),
      bitmapBytes_((blockBytes / kSector / 8 + kSector - 1) / kSector * kSector) {}

bool DynamicVhdBlocks::place(std::uint64_t offset, std::uint64_t length, std::uint64_t fileOffset,
                             std::vector<Run>& out) {
    // Each turn takes the piece of the span that stays inside one block. With 2 MiB blocks, offset
    // 3 MiB and length 2 MiB give 1 MiB of block 1 from within 1 MiB, then 1 MiB of block 2 from
    // within 0. Any piece without a place fails the whole span.
    while (length > 0) {
        const std::uint64_t block = offset / blockBytes_;
        const std::uint64_t within = offset % blockBytes_;
        const std::uint64_t piece = std::min<std::uint64_t>(length, blockBytes_ - within);
        std::uint64_t blockAt = 0;
        if (!blockStart(block, blockAt) || !sectorsInUse(blockAt, within, piece)) {
            return false;
        }
        const std::uint64_t dataAt = blockAt + bitmapBytes_ + within;
        if (dataAt > fileSize_ || piece > fileSize_ - dataAt) {
            return false;
        }
        appendRun(out, {fileOffset, dataAt, piece});
        offset += piece;
        fileOffset += piece;
        length -= piece;
    }
    return true;
}

// Where block `block` starts in the file (its bitmap); false when it is not allocated.
bool DynamicVhdBlocks::blockStart(std::uint64_t block, std::uint64_t& at) {
    // The last entry read is kept, so consecutive pieces of one block read the table once.
    if (block != lastBlock_) {
        std::array<std::uint8_t, 4> entry{};
        if (!readWholeAt(fd_, entry.data(), entry.size(), tableAt_ + 4 * block)) {
            return false;
        }
        lastBlock_ = block;
        lastEntry_ = static_cast<std::uint32_t>(bigEndian(entry, 0, 4));
    }
    if (lastEntry_ == kNoBlock) {
        return false;
    }
    // The entry counts 512-byte sectors, and the block's bitmap must also end inside the file.
    at = std::uint64_t{lastEntry_} * kSector;
    return at < fileSize_ && bitmapBytes_ <= fileSize_ - at;
}

// Whether the bitmap of the block at `blockAt` marks every sector of [within, within + length)
// as in use (bit set, first sector in the high bit).
bool DynamicVhdBlocks::sectorsInUse(std::uint64_t blockAt, std::uint64_t within,
                                    std::uint64_t length) {
    const std::uint64_t first = within / kSector;
    const std::uint64_t end = (within + length + kSector - 1) / kSector;
    // Reads only the bitmap bytes that cover the span. For example, within 1000 and length 100
    // give sectors 1 and 2: one byte at the bitmap's start, tested with masks 0x40 and 0x20.
    bitmap_.resize(static_cast<std::size_t>((end + 7) / 8 - first / 8));
    if (!readWholeAt(fd_, bitmap_.data(), bitmap_.size(), blockAt + first / 8)) {
        return false;
    }
    for (std::uint64_t sector = first; sector < end; ++sector) {
        const std::uint8_t byte = bitmap_[static_cast<std::size_t>(sector / 8 - first / 8)];
        if ((byte & (0x80u >> (sector % 8))) == 0) {
            return false;
        }
    }
    return true;
}

bool DynamicVhdBlocks::unusedSectorsHoldData(std::uint64_t offset, std::uint64_t length) {
    std::array<std::uint8_t, kSector> sector{};
    const std::uint64_t end = offset + length;
    // Walks sector by sector from the sector holding offset. Returns true at the first sector
    // marked unused that holds a non-zero byte, or when a bitmap byte cannot be read.
    for (std::uint64_t at = offset / kSector * kSector; at < end; at += kSector) {
        const std::uint64_t block = at / blockBytes_;
        const std::uint64_t within = at % blockBytes_;
        std::uint64_t blockAt = 0;
        if (!blockStart(block, blockAt)) {
            // The loop's step then lands on the next block's first sector.
            at = (block + 1) * blockBytes_ - kSector;  // not allocated: zeros to every reader
            continue;
        }
        std::uint8_t bits = 0;
        if (!readWholeAt(fd_, &bits, 1, blockAt + within / kSector / 8)) {
            return true;
        }
        if ((bits & (0x80u >> (within / kSector % 8))) != 0) {
            continue;
        }
        const std::uint64_t dataAt = blockAt + bitmapBytes_ + within;
        // Data past the file's end, or a sector that cannot be read whole, is passed over and not
        // reported.
        if (dataAt >= fileSize_ || !readWholeAt(fd_, sector.data(), sector.size(), dataAt)) {
            continue;  // nothing there
        }
        if (std::any_of(sector.begin(), sector.end(), [](std::uint8_t b) { return b != 0; })) {
            return true;
        }
    }
    return false;
}

std::unique_ptr<ImagePlaces> vhdPlaces(int fd, std::uint64_t fileSize, std::uint64_t diskSize) {
    std::array<std::uint8_t, 512> footer{};
    // The footer is the file's last 512 bytes. It must carry the magic, and its field at 48 must
    // equal diskSize.
    if (fileSize < footer.size() ||
        !readWholeAt(fd, footer.data(), footer.size(), fileSize - footer.size()) ||
        std::memcmp(footer.data(), "conectix", 8) != 0 || bigEndian(footer, 48, 8) != diskSize) {
        return nullptr;
    }
    const auto diskType = static_cast<std::uint32_t>(bigEndian(footer, 60, 4));
    if (diskType == kFixedDisk) {
        // The disk as it is, then the footer.
        return diskSize <= fileSize - footer.size() ? std::make_unique<ImagePlaces>(diskSize)
                                                    : nullptr;
    }
    if (diskType != kDynamicDisk) {
        return nullptr;  // a differencing disk's bytes lie partly in its parent
    }
    const std::uint64_t headerAt = bigEndian(footer, 16, 8);
    std::array<std::uint8_t, 1024> header{};
    // The header's offset comes from the footer and is checked against the file before 1024 bytes
    // are read there.
    if (headerAt > fileSize || header.size() > fileSize - headerAt ||
        !readWholeAt(fd, header.data(), header.size(), headerAt) ||
        std::memcmp(header.data(), "cxsparse", 8) != 0) {
        return nullptr;
    }
    const std::uint64_t tableAt = bigEndian(header, 16, 8);
    const std::uint64_t entries = bigEndian(header, 28, 4);
    const auto blockBytes = static_cast<std::uint32_t>(bigEndian(header, 32, 4));
    // The block size must be a power of two from 512 to kMaxVhdBlockBytes. The table's entries
    // must cover the whole disk, and its four-byte entries must lie inside the file.
    if (blockBytes < kSector || blockBytes > kMaxVhdBlockBytes ||
        (blockBytes & (blockBytes - 1)) != 0 || entries * blockBytes < diskSize ||
        tableAt > fileSize || entries * 4 > fileSize - tableAt) {
        return nullptr;
    }
    return std::make_unique<ImagePlaces>(diskSize,
                                         DynamicVhdBlocks(fd, fileSize, tableAt, blockBytes));
}

}  // namespace vorlin::image
