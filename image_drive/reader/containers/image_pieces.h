#pragma once
// Opening every file of a disk image in the first step of the reader's confinement
// (confinement.h), so that nothing is opened by name once the image's bytes are parsed, and then,
// in the second, the image itself over those descriptors.
//
// A raw image, single or split into pieces (IMAGE.001, IMAGE.002, ...; as many as libtsk names),
// is opened piece by piece and handed to libtsk as an image of our own that reads the descriptors
// with pread: libtsk's own raw reader opens pieces lazily and reopens them when more than a few
// are open, which a confined reader may not do. E01, VHD and VMDK are told by their signatures
// and read through their libraries over descriptors as well (container_image.h).
#include <tsk/libtsk.h>

#include <memory>
#include <string>
#include <vector>

#include "image_drive/protocol/image_protocol.h"
#include "image_drive/reader/containers/container_image.h"
#include "image_drive/reader/containers/image_places.h"
#include "image_drive/reader/containers/image_read_failures.h"

namespace vorlin::image {

struct CloseDiskImage {
    void operator()(TSK_IMG_INFO* image) const { tsk_img_close(image); }
};

struct DiskImage {
    std::unique_ptr<TSK_IMG_INFO, CloseDiskImage> image;  // null when it could not be opened
    // Where the disk's bytes lie in the image file itself, so that files may be read from there;
    // null when they must come through the reader.
    std::unique_ptr<ImagePlaces> places;
    std::string error;  // why not, when `image` is null
    // Every read of `image` that failed, noted by its own reading code; part of the image, and
    // null without one. (Not a shared_ptr: the sanitizer build checks each call on its counts'
    // polymorphic block, which the confinement keeps it from doing.)
    ImageReadFailures* failures = nullptr;
};

// The files of an image, open, and nothing of them parsed but a container's signature (and a
// VMDK's descriptor).
struct ImageFiles {
    FileIdentity identity;          // of the image's own file, as opened
    std::vector<ImageFile> pieces;  // a raw image's, in order
    unsigned sectorSize = 512;
    ContainerFilesHandle container;  // or a container's
    std::string error;               // why the image cannot be opened, when it cannot
    ImageFiles() = default;
    ImageFiles(ImageFiles&&) noexcept = default;
    ImageFiles& operator=(ImageFiles&&) noexcept = default;
    ~ImageFiles();
};

// The first step: opens every file of the image at `imagePath` by name.
ImageFiles openImageFiles(const std::string& imagePath);

// The second step: the image over the files opened in the first; opens nothing by name.
DiskImage openImage(ImageFiles files);

// Both steps at once, for a reader that is not confined (tests, fuzzers).
DiskImage openImagePieces(const std::string& imagePath);

}  // namespace vorlin::image
