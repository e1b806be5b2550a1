#pragma once
// Opening every file of a disk image between the two steps of the reader's confinement
// (confinement.h), so that nothing is opened by name once the file system's bytes are parsed.
//
// A raw image, single or split into pieces (IMAGE.001, IMAGE.002, ...; as many as libtsk finds),
// is opened here, piece by piece, and handed to libtsk as an image of our own that reads the
// descriptors with pread: libtsk's own raw reader opens pieces lazily and reopens them when more
// than a few are open, which a confined reader may not do.
//
// E01, VHD and VMDK are opened by libtsk through libewf, libvhdi and libvmdk: Debian's libtsk
// reaches them only by file name (their own descriptor-based entry points need libbfio handles,
// which libtsk does not take), and each of them opens all of its files (segments, extents) while
// it opens the image, reading its container's header and tables. That parse runs under the first
// step of the confinement, which still lets the reader open files beside the image for reading;
// the file system inside is parsed under the second, which opens nothing.
#include <tsk/libtsk.h>

#include <memory>
#include <string>

namespace vorlin::image {

struct CloseOpenedImage {
    void operator()(TSK_IMG_INFO* image) const { tsk_img_close(image); }
};

struct OpenedImage {
    std::unique_ptr<TSK_IMG_INFO, CloseOpenedImage> image;  // null when it could not be opened
    bool raw = false;   // one file of raw bytes: files may be read from the image file itself
    std::string error;  // why not, when `image` is null
};

OpenedImage openImagePieces(const std::string& imagePath);

}  // namespace vorlin::image
