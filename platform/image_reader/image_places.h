#pragma once
// Where the bytes of an image's disk lie in the image file the client opened (the file it named),
// so that the client can read a file's data from there without a request to the reader. Only for
// images whose bytes lie in that file as they are: a raw image of one piece, or a VHD (fixed or
// dynamic) whose blocks hold them. Bytes kept anywhere else (another piece of a split image,
// compressed, a VHD block that is not allocated or a sector its bitmap marks as unused) have no
// place and go through the reader's reads.
#include <cstdint>
#include <vector>

#include "platform/image_reader/image_protocol.h"

namespace vorlin::image {

class ImagePlaces {
  public:
    virtual ~ImagePlaces() = default;
    // Appends where the disk's bytes [offset, offset + length) lie in the image file, as runs
    // whose file offsets start at `fileOffset`; a run that continues the last one in `out`
    // extends it. False (with `out` in any state) when any of those bytes has no such place.
    virtual bool place(std::uint64_t offset, std::uint64_t length, std::uint64_t fileOffset,
                       std::vector<Run>& out) = 0;
};

// Appends a run to `out`, joined to the last one when it follows on in both the file and image.
void appendRun(std::vector<Run>& out, const Run& run);

// A raw image of one file of `size` bytes: every byte lies where it stands.
class RawPlaces : public ImagePlaces {
  public:
    explicit RawPlaces(std::uint64_t size) : size_(size) {}
    bool place(std::uint64_t offset, std::uint64_t length, std::uint64_t fileOffset,
               std::vector<Run>& out) override;

  private:
    std::uint64_t size_;
};

}  // namespace vorlin::image
