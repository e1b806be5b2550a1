#pragma once
// Disk images in a container (E01, VHD and VHDX, VMDK), read through their own libraries
// (libewf, libvhdi, libvmdk) over descriptors the reader opened itself, never by a name.
//
// Opening comes in the two steps of the confinement (confinement.h):
//   1. openContainerFiles() opens every file of the image by name, beside the image only and
//      read-only: the segments of an E01 (IMAGE.E01, IMAGE.E02, ... as libewf names them), the
//      one file of a VHD, the extents a VMDK's descriptor names (plain names in the descriptor's
//      own folder; a sparse VMDK that carries its descriptor is its own one extent). Nothing of
//      the image is parsed here but its signature and, for a VMDK, the descriptor that names
//      the extents (by libvmdk). At most kMaxContainerFiles files.
//   2. openContainerImage(), under the full confinement, hands the open files to the library as
//      libbfio handles that read the descriptors with pread, has it read its headers and tables,
//      and gives libtsk an image of its own that reads through the library.
//
// A read the library fails is a failed read of the image (image_read_failures.h). So is a read
// of an E01 that touches a chunk whose checksum does not match: libewf hands such a chunk back
// (or zeroes it) and only records the sectors, so the sectors of every read are checked against
// that record, and the file, folder or file system that asked for them fails instead of being
// read from damaged bytes.
#include <tsk/libtsk.h>

#include <cstdint>
#include <memory>
#include <string>

#include "image_drive/reader/containers/descriptor_bfio.h"
#include "image_drive/reader/containers/image_places.h"
#include "image_drive/reader/containers/image_read_failures.h"

namespace vorlin::image {

// How many files one container image may have: E01 segments or VMDK extents.
inline constexpr int kMaxContainerFiles = 1000;

enum class ContainerFormat { none, ewf, vhd, vmdk };

// The container format the file's signature names, or none (a raw image).
ContainerFormat containerFormatOf(const ImageFile& file);

struct ContainerFiles;  // the open files of one container image, and its library's state
struct DropContainerFiles {
    void operator()(ContainerFiles* files) const;
};
using ContainerFilesHandle = std::unique_ptr<ContainerFiles, DropContainerFiles>;

// The first step for the image at `imagePath`, whose own file `first` is already open (it is
// taken over). Null with `error` set when a file of the image cannot be opened.
ContainerFilesHandle openContainerFiles(ContainerFormat format, const std::string& imagePath,
                                        ImageFile first, std::string& error);

// The second step; opens nothing by name. Null with `error` set when the library does not read
// the container. Every failed read of the returned image is noted in what `failures` is set to
// point at, which lives as long as the image. `places` is set for a VHD whose bytes lie in its
// file as they are (vhd_places.h) and for a VMDK that is one sparse extent in the image file
// itself (vmdk_places.h), valid as long as the image; it stays null otherwise.
TSK_IMG_INFO* openContainerImage(ContainerFilesHandle files, ImageReadFailures*& failures,
                                 std::unique_ptr<ImagePlaces>& places, std::string& error);

}  // namespace vorlin::image
