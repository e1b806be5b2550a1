#include "image_drive/reader/file_systems/volume_parts.h"

#include <algorithm>
#include <utility>

#include "image_drive/reader/file_systems/name_decoding.h"

namespace vorlin::image {
using namespace volume;

namespace {

[[maybe_unused]] std::string lastError(std::string_view what) {
    std::string message(what);
    const char* detail = tsk_error_get();
    if (detail != nullptr && *detail != '\0') {
        message += ": ";
        message += detail;
        // libtsk's messages may span lines; the reason is named on one line.
        std::replace(message.begin(), message.end(), '\n', ' ');
    }
    tsk_error_reset();
    return message;
}

std::string fileSystemName(TSK_FS_TYPE_ENUM type) {
    const char* name = tsk_fs_type_toname(type);
    return name != nullptr ? name : "unknown";
}

bool usable(TSK_FS_TYPE_ENUM type) {
    return TSK_FS_TYPE_ISFAT(type) || TSK_FS_TYPE_ISNTFS(type) || TSK_FS_TYPE_ISISO9660(type);
}

// The file system at `offset`, tried as each usable type in turn: a detection across every type
// gives up when two of them match.
FileSystemHandle openFileSystemAt(TSK_IMG_INFO* image, TSK_OFF_T offset) {
    for (TSK_FS_TYPE_ENUM type :
         {TSK_FS_TYPE_FAT_DETECT, TSK_FS_TYPE_NTFS_DETECT, TSK_FS_TYPE_ISO9660_DETECT}) {
        if (TSK_FS_INFO* fs = tsk_fs_open_img(image, offset, type)) {
            if (usable(fs->ftype)) {
                return FileSystemHandle(fs);
            }
            tsk_fs_close(fs);
        }
        tsk_error_reset();
    }
    return nullptr;
}

// The partitions that hold data, in table order: primary before logical.
std::vector<TSK_OFF_T> partitionOffsets(TSK_IMG_INFO* image) {
    std::vector<TSK_OFF_T> offsets;
    std::unique_ptr<TSK_VS_INFO, CloseVolumeSystem> vs(tsk_vs_open(image, 0, TSK_VS_TYPE_DETECT));
    if (!vs) {
        tsk_error_reset();
        return offsets;
    }
    std::vector<const TSK_VS_PART_INFO*> parts;
    for (TSK_PNUM_T i = 0; i < vs->part_count; ++i) {
        const TSK_VS_PART_INFO* part = tsk_vs_part_get(vs.get(), i);
        if (part != nullptr && (part->flags & TSK_VS_PART_FLAG_ALLOC) != 0) {
            parts.push_back(part);
        }
    }
    std::stable_sort(parts.begin(), parts.end(), [](const auto* a, const auto* b) {
        return std::pair(a->table_num, a->slot_num) < std::pair(b->table_num, b->slot_num);
    });
    for (const TSK_VS_PART_INFO* part : parts) {
        offsets.push_back(static_cast<TSK_OFF_T>(part->start) * vs->block_size +
                          static_cast<TSK_OFF_T>(vs->offset));
    }
    return offsets;
}

}  // namespace

// A folder's identity: on FAT the first block of its entries (two directory entries may
// lead to the same folder, and each has an address of its own), elsewhere its address.
std::uint64_t ImageVolume::Parts::folderIdentity(TSK_FS_FILE* file, TSK_INUM_T address) const {
    constexpr std::uint64_t kByAddress = std::uint64_t{1} << 62;
    if (isFat()) {
        const TSK_FS_ATTR* data = tsk_fs_file_attr_get(file);
        if (data != nullptr && (data->flags & TSK_FS_ATTR_NONRES) != 0 &&
            data->nrd.run != nullptr) {
            return data->nrd.run->addr;
        }
        tsk_error_reset();
    }
    return kByAddress | address;
}

ImageVolume::ImageVolume(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}
ImageVolume::~ImageVolume() = default;

std::unique_ptr<ImageVolume> ImageVolume::open(const std::string& imagePath,
                                               std::optional<unsigned> partition, Ready& outcome) {
    return open(openImagePieces(imagePath), partition, outcome);
}

std::unique_ptr<ImageVolume> ImageVolume::open(DiskImage image, std::optional<unsigned> partition,
                                               Ready& outcome) {
    auto parts = std::make_unique<Parts>();
    if (!image.image) {
        outcome = {Status::unreadable_image, image.error};
        return nullptr;
    }
    parts->image.reset(image.image.release());
    parts->places = std::move(image.places);
    if (image.failures != nullptr) {
        parts->failures = image.failures;
    }
    // A file system that could not be found because the image's bytes could not be read there
    // is a drive that could not be read, not one that holds none.
    const ImageReadFailures* failures = parts->failures;
    auto noFileSystem = [&](std::string reason) -> Ready {
        if (failures->count != 0) {
            return {Status::unreadable_image,
                    "the file system could not be read: " + failures->first};
        }
        return {Status::no_file_system, std::move(reason)};
    };
    TSK_OFF_T offset = 0;
    if (!partition) {
        parts->fs = openFileSystemAt(parts->image.get(), 0);
        if (!parts->fs) {
            for (const TSK_OFF_T start : partitionOffsets(parts->image.get())) {
                if ((parts->fs = openFileSystemAt(parts->image.get(), start))) {
                    offset = start;
                    break;
                }
            }
        }
        if (!parts->fs) {
            outcome = noFileSystem("no FAT, NTFS or ISO 9660 file system was found");
            return nullptr;
        }
    } else {
        const std::vector<TSK_OFF_T> offsets = partitionOffsets(parts->image.get());
        if (*partition > offsets.size()) {
            outcome = {Status::no_file_system, "the image has no partition " +
                                                   std::to_string(*partition) + " (it has " +
                                                   std::to_string(offsets.size()) + ")"};
            return nullptr;
        }
        offset = offsets[*partition - 1];
        parts->fs = openFileSystemAt(parts->image.get(), offset);
        if (!parts->fs) {
            outcome = noFileSystem("partition " + std::to_string(*partition) +
                                   " holds no FAT, NTFS or ISO 9660 file system");
            return nullptr;
        }
    }
    if (FileHandle root{tsk_fs_file_open_meta(parts->fs.get(), nullptr, parts->fs->root_inum)}) {
        parts->rootIdentity = parts->folderIdentity(root.get(), parts->fs->root_inum);
    } else {
        tsk_error_reset();
    }
    if (parts->isFat() && !parts->startFat()) {
        outcome = noFileSystem("the FAT boot sector could not be read");
        return nullptr;
    }
    // A compressed drive keeps everything in one file of its host volume: the host volume alone
    // would read as a nearly empty disk, so the drive is not listed at all.
    if (parts->isFat()) {
        Status status = Status::ok;
        if (const std::vector<Entry>* root = parts->folder(parts->fs->root_inum, status)) {
            for (const Entry& entry : *root) {
                const std::string_view name = entry.name;
                if (name.size() == 12 && (entry.attributes & kAttrDirectory) == 0 &&
                    (equalFolded(name.substr(0, 9), "drvspace.") ||
                     equalFolded(name.substr(0, 9), "dblspace."))) {
                    outcome = {Status::compressed_volume,
                               "the drive is compressed in " + entry.name +
                                   " (DriveSpace/DoubleSpace), which is not opened"};
                    return nullptr;
                }
            }
        }
    }
    outcome = {Status::ok, fileSystemName(parts->fs->ftype) + " at byte " + std::to_string(offset)};
    return std::unique_ptr<ImageVolume>(new ImageVolume(std::move(parts)));
}

}  // namespace vorlin::image
