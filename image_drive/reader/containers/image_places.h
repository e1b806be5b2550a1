#pragma once
// Where the bytes of an image's disk lie in the image file the client opened (the file it named),
// so that the client can read a file's data from there without a request to the reader. Only for
// images whose bytes lie in that file as they are: a raw image of one piece, a VHD (fixed or
// dynamic) whose blocks hold them, or a monolithic sparse VMDK whose grains hold them. Bytes kept
// anywhere else (another piece of a split image or another extent, compressed, a VHD block or a
// VMDK grain that is not allocated, a sector a VHD bitmap marks as unused) have no place and go
// through the reader's reads.
//
// No virtual calls: the sanitizer build checks each one against the object's type information,
// which the reader's confinement keeps it from doing.
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "image_drive/protocol/image_protocol.h"

namespace vorlin::image {

// Appends a run to `out`, joined to the last one when it follows on in both the file and image.
void appendRun(std::vector<Run>& out, const Run& run);

// A dynamic VHD's blocks (vhd_places.h): each a sector bitmap and then the block's data,
// wherever the block allocation table puts it in the file open at `fd`.
class DynamicVhdBlocks {
  public:
    DynamicVhdBlocks(int fd, std::uint64_t fileSize, std::uint64_t tableAt,
                     std::uint32_t blockBytes);
    bool place(std::uint64_t offset, std::uint64_t length, std::uint64_t fileOffset,
               std::vector<Run>& out);

    // Whether a sector of [offset, offset + length) that the bitmap of its allocated block marks
    // as unused holds other bytes than zeros: libvhdi reads it as zeros, other readers (qemu) as
    // what it holds, so what the disk holds there is not known. True too when it cannot be told.
    bool unusedSectorsHoldData(std::uint64_t offset, std::uint64_t length);

  private:
    bool blockStart(std::uint64_t block, std::uint64_t& at);
    bool sectorsInUse(std::uint64_t blockAt, std::uint64_t within, std::uint64_t length);

    int fd_;
    std::uint64_t fileSize_;
    std::uint64_t tableAt_;
    std::uint64_t blockBytes_;
    std::uint64_t bitmapBytes_;
    std::uint64_t lastBlock_ = ~std::uint64_t{0};
    std::uint32_t lastEntry_ = 0xFFFFFFFF;
    std::vector<std::uint8_t> bitmap_;
};

// A monolithic sparse VMDK's grains (vmdk_places.h): a grain directory names the grain tables,
// each table names where its grains lie in the file open at `fd`. `twinDirectoryAt`, when not 0,
// is a redundant directory: a table is used only where both directories' copies of it agree.
class SparseVmdkGrains {
  public:
    SparseVmdkGrains(int fd, std::uint64_t fileSize, std::uint64_t directoryAt,
                     std::uint64_t twinDirectoryAt, std::uint64_t directoryEntries,
                     std::uint32_t grainBytes, std::uint32_t tableEntries);
    bool place(std::uint64_t offset, std::uint64_t length, std::uint64_t fileOffset,
               std::vector<Run>& out);

  private:
    bool grainStart(std::uint64_t grain, std::uint64_t& at);
    bool loadTable(std::uint64_t table);
    bool readTable(std::uint64_t directoryAt, std::uint64_t table, std::vector<std::uint8_t>& into);

    int fd_;
    std::uint64_t fileSize_;
    std::uint64_t directoryAt_;
    std::uint64_t twinDirectoryAt_;
    std::uint64_t directoryEntries_;
    std::uint64_t grainBytes_;
    std::uint32_t tableEntries_;
    std::uint64_t lastTable_ = ~std::uint64_t{0};
    bool lastTableUsable_ = false;
    std::vector<std::uint8_t> table_;
    std::vector<std::uint8_t> twinTable_;
};

class ImagePlaces {
  public:
    // A disk of `size` bytes lying in the image file as it is, from its first byte.
    explicit ImagePlaces(std::uint64_t size) : size_(size) {}
    // A disk of `size` bytes in a dynamic VHD's blocks.
    ImagePlaces(std::uint64_t size, DynamicVhdBlocks blocks) : size_(size), blocks_(blocks) {}
    // A disk of `size` bytes in a sparse VMDK's grains.
    ImagePlaces(std::uint64_t size, SparseVmdkGrains grains)
        : size_(size), grains_(std::move(grains)) {}

    // Appends where the disk's bytes [offset, offset + length) lie in the image file, as runs
    // whose file offsets start at `fileOffset`; a run that continues the last one in `out`
    // extends it. False (with `out` in any state) when any of those bytes has no such place.
    bool place(std::uint64_t offset, std::uint64_t length, std::uint64_t fileOffset,
               std::vector<Run>& out);

    // See DynamicVhdBlocks; false for any other layout.
    bool unusedSectorsHoldData(std::uint64_t offset, std::uint64_t length) {
        return blocks_ && blocks_->unusedSectorsHoldData(offset, length);
    }

  private:
    std::uint64_t size_;
    std::optional<DynamicVhdBlocks> blocks_;
    std::optional<SparseVmdkGrains> grains_;
};

}  // namespace vorlin::image
