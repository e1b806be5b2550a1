#pragma once
// One file system inside a disk image, read through The Sleuth Kit. This is the reader process's
// side; nothing else links libtsk, so that a fault inside it takes down only that process.
//
// Opening: the image is opened read-only with its format told by its signature (raw and split
// raw, VHD and VHDX, VMDK, E01; image_pieces.h). A file system that cannot be found because the
// image's bytes could not be read there (an E01 chunk that failed its checksum) makes the image
// unreadable rather than one without a file system. Without a partition number the file system at
// byte 0 is tried first (a FAT boot sector ends in the same 55AA as a partition table), then each
// partition in table order, primary before logical; the first FAT12/16/32, NTFS or ISO 9660
// file system found is the drive. A partition number N (1-based, counting the partitions that
// hold data in that order) takes the Nth partition and nothing else.
//
// Listing: long names as stored (UTF-8; on FAT decoded by the reader itself, an unpaired
// surrogate as U+FFFD); an entry with only an 8.3 name shows that name decoded from code page
// 437 into UTF-8. A backslash or slash in a name shows as U+F05C or U+F02F. On FAT the reader
// also reads the directory entries itself and lists those the library leaves out (an 8.3 name
// with a space or a control character, a size past the end of the volume); their data is read
// through the reader's own FAT code, as is the data of any file whose cluster chain loops, ends
// before its size or runs through a cluster marked free or bad (up to that place; the read then
// fails). An NTFS file whose record is damaged is listed and fails to open; an NTFS name with an
// unpaired surrogate is decoded from its record. Folders and listings are bounded
// (image_limits.h): a folder past the bounds cannot be listed. Lookups fold A-Z and match the long
// or the short name. Hidden and system come from the file system's own bits: FAT's from the
// directory entry, NTFS's from $STANDARD_INFORMATION. Deleted entries, orphans, "." and "..",
// and metadata files ($MFT and the like, libtsk's virtual $-entries) are not listed. A file's
// data is its unnamed stream (for NTFS, the unnamed $DATA attribute). Where the client may read
// the image file itself (image_places.h), a listed file whose record and chain stand whole and
// whose bytes all have places comes with them (ListedEntry::placed), within kMaxListedRuns per
// file and kMaxListingRuns per listing (image_limits.h); an open gives them as well.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "image_drive/protocol/image_protocol.h"
#include "image_drive/reader/containers/image_pieces.h"

namespace vorlin::image {

class ImageVolume {
  public:
    // Opens `imagePath` and picks its file system. `outcome` says what was opened, or why
    // nothing was (then the result is null).
    static std::unique_ptr<ImageVolume> open(const std::string& imagePath,
                                             std::optional<unsigned> partition, Ready& outcome);
    // The same for an image whose files are already open (image_pieces.h).
    static std::unique_ptr<ImageVolume> open(DiskImage image, std::optional<unsigned> partition,
                                             Ready& outcome);
    ~ImageVolume();
    ImageVolume(const ImageVolume&) = delete;
    ImageVolume& operator=(const ImageVolume&) = delete;

    Listing list(std::string_view path);
    Opened openFile(std::string_view path);
    // Opens the entry a listing gave `address` for (ListedEntry::address), without a lookup.
    Opened openEntry(std::uint64_t address);
    Data read(const ReadRequest& request);
    // The same into `into`, which has room for min(request.length, kMaxReadLength) bytes; `got`
    // says how many came (with read_error, those read before the failure).
    Status readInto(const ReadRequest& request, char* into, std::size_t& got);
    Closed close(std::uint32_t handle);

    struct Parts;  // libtsk's handles, kept out of this header

  private:
    explicit ImageVolume(std::unique_ptr<Parts> parts);
    Listing listFolder(std::string_view path);
    Opened openByPath(std::string_view path);
    Opened openByAddress(std::uint64_t address);
    Opened failedWhileOpening(std::uint64_t failuresBefore, Opened opened);
    std::unique_ptr<Parts> parts_;
};

}  // namespace vorlin::image
