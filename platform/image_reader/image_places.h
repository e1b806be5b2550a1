#pragma once
// Where the bytes of an image's disk lie in the image file the client opened (the file it named),
// so that the client can read a file's data from there without a request to the reader. Only for
// images whose bytes lie in that file as they are: a raw image of one piece, or a VHD (fixed or
// dynamic) whose blocks hold them. Bytes kept anywhere else (another piece of a split image,
// compressed, a VHD block that is not allocated or a sector its bitmap marks as unused) have no
// place and go through the reader's reads.
//
// No virtual calls: the sanitizer build checks each one against the object's type information,
// which the reader's confinement keeps it from doing.
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/image_reader/image_protocol.h"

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

class ImagePlaces {
  public:
    // A disk of `size` bytes lying in the image file as it is, from its first byte.
    explicit ImagePlaces(std::uint64_t size) : size_(size) {}
    // A disk of `size` bytes in a dynamic VHD's blocks.
    ImagePlaces(std::uint64_t size, DynamicVhdBlocks blocks) : size_(size), blocks_(blocks) {}

    // Appends where the disk's bytes [offset, offset + length) lie in the image file, as runs
    // whose file offsets start at `fileOffset`; a run that continues the last one in `out`
    // extends it. False (with `out` in any state) when any of those bytes has no such place.
    bool place(std::uint64_t offset, std::uint64_t length, std::uint64_t fileOffset,
               std::vector<Run>& out);

  private:
    std::uint64_t size_;
    std::optional<DynamicVhdBlocks> blocks_;
};

}  // namespace vorlin::image
