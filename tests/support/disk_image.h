#pragma once
// Disk images for tests, built from a small description with the ordinary command-line tools and
// no privileges: mkfs.fat and mtools for FAT, mkntfs and the ntfs_populate helper (libntfs-3g)
// for NTFS, genisoimage for ISO 9660 with Joliet, sfdisk for an MBR partition table, qemu-img for
// VHD and VMDK, ewfacquire for E01. Nothing is mounted.
//
// A test first asks missingImageTools(); when it names a tool the test skips with that reason
// (`make test` installs them all). Tool failures throw std::runtime_error with the tool's own
// message, which fails the test that caused them. No GoogleTest: benchmarks use it too.
#include <string>
#include <vector>

namespace vorlin::testing {

enum class FileSystemKind { Fat12, Fat16, Fat32, Ntfs, Iso9660, None };
// VmdkFlat: a VMDK as qemu-img writes a flat one, a descriptor file of a few hundred bytes
// beside its extent "<name>-flat.vmdk".
enum class ImageContainer { Raw, Vhd, Vmdk, VmdkFlat, E01 };

// One file or folder of a volume. Folders above an entry are created as needed.
struct ImageEntry {
    std::string path;   // inside the volume, components separated by backslashes
    std::string bytes;  // a file's contents; unused for a folder
    bool folder = false;
    bool hidden = false;  // FAT and NTFS only
    bool system = false;  // FAT and NTFS only
    // NTFS only: a named data stream ("name", bytes) besides the file's unnamed one.
    std::string streamName{};
    std::string streamBytes{};
    // FAT only: made and then deleted, leaving a deleted directory entry behind.
    bool deleted = false;
};

struct ImageVolume {
    FileSystemKind fileSystem = FileSystemKind::Fat32;
    std::vector<ImageEntry> entries;
    bool logical = false;  // a logical partition inside the extended one
    unsigned sizeKiB = 0;  // 0: a size that suits the file system
};

struct ImageDescription {
    std::vector<ImageVolume> volumes;  // without a partition table, exactly one
    bool partitionTable = false;       // an MBR: primaries in order, then the logicals
    ImageContainer container = ImageContainer::Raw;
    // E01 only: the most bytes of one segment file (at least 1 MiB); 0 keeps ewfacquire's own.
    unsigned long long segmentBytes = 0;
};

// The tools the description needs that cannot be found, joined by ", "; empty when all are there.
std::string missingImageTools(const ImageDescription& description);

// Builds the image into `folder` (which must exist) under `name` plus the container's extension
// (".img", ".vhd", ".vmdk", ".E01") and returns its path. Scratch files go to a subfolder of
// `folder` that is removed again.
std::string makeDiskImage(const ImageDescription& description, const std::string& folder,
                          const std::string& name);

// Where each volume's partition starts, in bytes (0 without a table), in description order.
std::vector<unsigned long long> partitionOffsets(const ImageDescription& description);

// Convenience: a description of one volume without a partition table, in a raw image.
ImageDescription singleVolume(FileSystemKind fileSystem, std::vector<ImageEntry> entries);
// The volumes in order behind an MBR partition table, in a raw image.
ImageDescription partitioned(std::vector<ImageVolume> volumes);
// A volume in a logical partition, inside the extended one.
ImageVolume logicalVolume(FileSystemKind fileSystem, std::vector<ImageEntry> entries);
// The same description in another container.
ImageDescription inContainer(ImageContainer container, ImageDescription description);

// SHA-256 of a file's bytes, as hex: an image's bytes before and after a test.
std::string fileHash(const std::string& path);

// The text used in test names and messages ("FAT32", "VHD", ...).
const char* toText(FileSystemKind fileSystem);
const char* toText(ImageContainer container);

}  // namespace vorlin::testing
