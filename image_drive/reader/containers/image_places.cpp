/*
 * Turns a range of a disk's bytes into runs in the image file: it checks the range against the
 * disk's size, then passes it to the VHD blocks or VMDK grains, if any, or else places it at the
 * same offset in the file.
 */
#include "image_drive/reader/containers/image_places.h"

namespace vorlin::image {

void appendRun(std::vector<Run>& out, const Run& run) {
    if (!out.empty() && out.back().fileOffset + out.back().length == run.fileOffset &&
        out.back().imageOffset + out.back().length == run.imageOffset) {
        out.back().length += run.length;
    } else {
        out.push_back(run);
    }
}

bool ImagePlaces::place(std::uint64_t offset, std::uint64_t length, std::uint64_t fileOffset,
                        std::vector<Run>& out) {
    // Written as a subtraction so that offset + length cannot overflow.
    if (offset > size_ || length > size_ - offset) {
        return false;
    }
    if (blocks_) {
        return blocks_->place(offset, length, fileOffset, out);
    }
    if (grains_) {
        return grains_->place(offset, length, fileOffset, out);
    }
    appendRun(out, {fileOffset, offset, length});
    return true;
}

}  // namespace vorlin::image
