#include "image_drive/reader/file_systems/volume_parts.h"

#include <algorithm>
#include <unordered_map>

#include "image_drive/protocol/image_limits.h"
#include "image_drive/reader/file_systems/name_decoding.h"

namespace vorlin::image {
using namespace volume;

// The boot sector, read once: where the directory entries are counted from (see
// kFatFirstEntryAddress) and the reader's own view of FAT's structures, for what the library
// leaves out or reads short (none when the boot sector describes no volume it can follow). False
// when it cannot be read or gives no sector size.
bool ImageVolume::Parts::startFat() {
    std::uint8_t boot[512];
    if (tsk_fs_read(fs.get(), 0, reinterpret_cast<char*>(boot), sizeof boot) !=
        static_cast<ssize_t>(sizeof boot)) {
        tsk_error_reset();
        return false;
    }
    const std::optional<FatBootSector> sector = parseFatBootSector(boot);
    if (!sector) {
        return false;
    }
    fatSectorSize = sector->sectorBytes;
    fatEntriesStart = sector->entriesStart;
    if (!sector->geometry) {
        return true;
    }
    const TSK_OFF_T imageSize = image->size;
    const std::uint64_t volumeBytes =
        imageSize > fs->offset ? static_cast<std::uint64_t>(imageSize - fs->offset) : 0;
    TSK_FS_INFO* info = fs.get();
    fat.emplace(
        *sector->geometry, volumeBytes, [info](std::uint64_t at, void* into, std::size_t length) {
            const bool whole =
                tsk_fs_read(info, static_cast<TSK_OFF_T>(at), static_cast<char*>(into), length) ==
                static_cast<ssize_t>(length);
            tsk_error_reset();
            return whole;
        });
    return true;
}

// The FAT directory entry of a file: attribute byte and 8.3 name.
bool ImageVolume::Parts::fatDirectoryEntry(TSK_INUM_T address,
                                           std::uint8_t (&entry)[kFatEntrySize]) const {
    if (address < kFatFirstEntryAddress || fatSectorSize == 0) {
        return false;
    }
    const std::uint64_t index = address - kFatFirstEntryAddress;
    const auto at = static_cast<TSK_OFF_T>(fatEntriesStart + index * kFatEntrySize);
    if (at < 0 || tsk_fs_read(fs.get(), at, reinterpret_cast<char*>(entry), sizeof entry) !=
                      static_cast<ssize_t>(sizeof entry)) {
        tsk_error_reset();
        return false;
    }
    return true;
}

// The FAT entry's first cluster, for a folder or file of `address` (not the root).
std::optional<std::uint32_t> ImageVolume::Parts::fatFirstCluster(TSK_INUM_T address) const {
    std::uint8_t raw[kFatEntrySize];
    if (!fat || address == fs->root_inum || !fatDirectoryEntry(address, raw)) {
        return std::nullopt;
    }
    FatDirectoryEntry entry;
    std::copy(std::begin(raw), std::end(raw), entry.raw.begin());
    return entry.firstCluster(fat->geometry().bits);
}

// FAT: whether the file's chain covers its size through clusters marked in use, without a
// loop; when not, the file keeps the part of its chain that can be read.
bool ImageVolume::Parts::fatChainWhole(OpenFile& file) {
    file.firstCluster = fatFirstCluster(file.address);
    if (!file.firstCluster || file.size == 0) {
        return true;  // the root, or nothing to read
    }
    bool complete = false;
    file.ownRuns = fat->chain(*file.firstCluster, file.size, kMaxOwnChainRuns, false, complete);
    file.ownRunsKnown = true;
    return complete;
}

// Reads from a FAT file's own chain at `offset` (0-based) into `into`; returns the bytes
// read, which stop where the chain loops, breaks or leaves the volume.
std::size_t ImageVolume::Parts::readOwnChain(OpenFile& file, std::uint64_t offset,
                                             std::span<char> into) {
    if (!file.ownRunsKnown) {
        if (!file.firstCluster) {
            file.firstCluster = fatFirstCluster(file.address);
        }
        bool complete = false;
        file.ownRuns = file.firstCluster ? fat->chain(*file.firstCluster, file.size,
                                                      kMaxOwnChainRuns, false, complete)
                                         : std::vector<Run>();
        file.ownRunsKnown = true;
    }
    std::size_t done = 0;
    for (const Run& run : file.ownRuns) {
        const std::uint64_t at = offset + done;
        if (done == into.size() || at < run.fileOffset) {
            break;
        }
        if (at >= run.fileOffset + run.length) {
            continue;
        }
        const std::size_t want = static_cast<std::size_t>(
            std::min<std::uint64_t>(into.size() - done, run.fileOffset + run.length - at));
        if (tsk_fs_read(fs.get(), static_cast<TSK_OFF_T>(run.imageOffset + (at - run.fileOffset)),
                        into.data() + done, want) != static_cast<ssize_t>(want)) {
            tsk_error_reset();
            break;
        }
        done += want;
    }
    return done;
}

// FAT: the folder's entries as they stand, read by the reader itself. Entries the library
// listed get their long names decoded here (a lone surrogate becomes U+FFFD, the letters
// after it stay); entries it left out are added, to be read through the reader's own code.
bool ImageVolume::Parts::addFatEntries(TSK_INUM_T address,
                                       std::optional<std::uint32_t> ownFirstCluster,
                                       bool libraryFailed, std::vector<Entry>& entries) {
    std::optional<std::uint32_t> first = ownFirstCluster;
    if (!first && address != fs->root_inum) {
        first = fatFirstCluster(address);
        if (!first) {
            return !libraryFailed;
        }
    }
    bool complete = false;
    const std::vector<FatDirectoryEntry> found = fat->entries(first, kMaxFolderBytes, complete);
    // A folder whose chain breaks (an image cut short, a loop, a cluster marked free) is not
    // listed at all: what the library made of it would pass for the whole folder.
    if (!complete) {
        return false;
    }
    std::unordered_map<TSK_INUM_T, std::size_t> listed;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        listed.emplace(entries[i].address, i);
    }
    for (const FatDirectoryEntry& raw : found) {
        if (raw.offset < fatEntriesStart) {
            continue;
        }
        const TSK_INUM_T entryAddress =
            (raw.offset - fatEntriesStart) / kFatEntrySize + kFatFirstEntryAddress;
        const std::string longName = utf8FromUtf16(raw.longName);
        if (auto known = listed.find(entryAddress); known != listed.end()) {
            if (!raw.longName.empty()) {
                entries[known->second].name = longName;
            }
            continue;
        }
        if (entries.size() >= kMaxFolderEntries) {
            return false;
        }
        Entry entry;
        entry.address = entryAddress;
        entry.shortName = shortNameOf(raw.raw.data());
        entry.name = raw.longName.empty() ? entry.shortName : longName;
        if (!raw.longName.empty() && equalFolded(entry.name, entry.shortName)) {
            entry.shortName.clear();
        } else if (raw.longName.empty()) {
            entry.shortName.clear();
        }
        const bool isFolder = (raw.attributes() & kAttrDirectory) != 0;
        entry.attributes = raw.attributes() & (kAttrHidden | kAttrSystem | kAttrDirectory);
        entry.size = isFolder ? 0 : raw.size();
        entry.ownFirstCluster = raw.firstCluster(fat->geometry().bits);
        if (isFolder) {
            // As the library names a folder: by the first block (sector) of its entries.
            entry.identity =
                (fat->geometry().dataStart +
                 std::uint64_t{*entry.ownFirstCluster - 2} * fat->geometry().clusterBytes) /
                fatSectorSize;
        }
        entries.push_back(std::move(entry));
    }
    return true;
}

}  // namespace vorlin::image
