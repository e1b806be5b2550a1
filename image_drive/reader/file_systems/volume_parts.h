#pragma once
// The parts of an ImageVolume (image_volume.h), shared by the files that each do one of its jobs:
//   image_volume.cpp    opening the image and choosing the file system (partitions)
//   fat_volume.cpp      FAT's own structures: directory entries, chains the library reads short
//   ntfs_records.cpp    NTFS's file records: whether they stand whole, their names
//   folder_listing.cpp  folder listings and the cache of them
//   lookups.cpp         paths and listed addresses to entries
//   open_files.cpp      open files, their places in the image file and their reads
// Names are decoded in name_decoding.h; the requests are dispatched in request_dispatch.h.
#include <tsk/libtsk.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "image_drive/reader/file_systems/fat_structures.h"
#include "image_drive/reader/file_systems/image_volume.h"
#include "platform/file_system.h"

namespace vorlin::image {
namespace volume {

// NTFS keeps its own files in records 0 to 11 ($MFT, $MFTMirr, ..., $Extend; 5 is the root);
// 12 to 23 are reserved but may hold any file, which is listed as any other.
// The metadata file that record `address` holds when it is named `name`; such are not listed.
bool isNtfsMetadataFile(TSK_INUM_T address, std::string_view name);
// libtsk numbers FAT's files by where their directory entries lie: entry k (counted from the
// first sector after the FATs, in 32-byte steps) is file k + 3; 2 is the root folder.
constexpr TSK_INUM_T kFatFirstEntryAddress = 3;
constexpr std::size_t kFatEntrySize = 32;
// At most this many files open at once; the client closes what it opened.
constexpr std::size_t kMaxOpenFiles = 256;
// Pieces of one file's own FAT chain kept while it is open (16 bytes each): a chain cut into
// more pieces is read up to there and named as damaged.
constexpr std::size_t kMaxOwnChainRuns = 65536;
// A listed address with this bit is a FAT entry read by the reader's own code; without it, the
// library's number of the file (its metadata address).
constexpr std::uint64_t kOwnEntry = std::uint64_t{1} << 63;

struct Entry {
    std::uint64_t identity = 0;  // a folder's, see Listing::identity
    std::string name;            // as listed
    std::string shortName;       // another name it answers to ("" when none)
    TSK_INUM_T address = 0;
    std::uint8_t attributes = 0;
    std::uint64_t size = 0;
    // FAT: an entry The Sleuth Kit left out, read through the reader's own FAT code from here.
    std::optional<std::uint32_t> ownFirstCluster;
    // Where its bytes lie in the image file, when the listing hands them over (ListedEntry).
    bool placed = false;
    std::vector<Run> runs;
};

// A file opened for reading. The Sleuth Kit's handle, or none for a FAT entry it does not know;
// on FAT, where the library reads short, the file's own chain (found once, when first needed).
struct OpenFile {
    std::unique_ptr<TSK_FS_FILE, void (*)(TSK_FS_FILE*)> tsk{nullptr, tsk_fs_file_close};
    TSK_INUM_T address = 0;
    std::uint64_t size = 0;
    std::optional<std::uint32_t> firstCluster;
    std::vector<Run> ownRuns;
    bool ownRunsKnown = false;  // ownRuns was found (it may be empty)
};

struct CloseImage {
    void operator()(TSK_IMG_INFO* image) const { tsk_img_close(image); }
};
struct CloseFileSystem {
    void operator()(TSK_FS_INFO* fs) const { tsk_fs_close(fs); }
};
struct CloseVolumeSystem {
    void operator()(TSK_VS_INFO* vs) const { tsk_vs_close(vs); }
};
struct CloseDir {
    void operator()(TSK_FS_DIR* dir) const { tsk_fs_dir_close(dir); }
};
struct CloseFile {
    void operator()(TSK_FS_FILE* file) const { tsk_fs_file_close(file); }
};
using ImageHandle = std::unique_ptr<TSK_IMG_INFO, CloseImage>;
using FileSystemHandle = std::unique_ptr<TSK_FS_INFO, CloseFileSystem>;
using FileHandle = std::unique_ptr<TSK_FS_FILE, CloseFile>;

}  // namespace volume

struct ImageVolume::Parts {
    using Entry = volume::Entry;
    using OpenFile = volume::OpenFile;
    using FileHandle = volume::FileHandle;

    volume::ImageHandle image;
    volume::FileSystemHandle fs;
    std::unordered_map<TSK_INUM_T, std::vector<Entry>> folders;
    std::size_t keptEntries = 0;  // in `folders`, at most kMaxKeptEntries
    std::unordered_map<std::uint32_t, OpenFile> files;
    std::optional<FatStructures> fat;  // FAT's own structures, where the library gives up
    std::uint32_t nextHandle = 1;
    // Where the disk's bytes lie in the image file, for the client to read them there; null
    // when they come through the reader.
    std::unique_ptr<ImagePlaces> places;
    // Every failed read of the image. libtsk does not pass on every failure it meets (a read of
    // a length that is not a whole number of sectors that fails comes back as zeros), so a
    // request during which one was noted fails, whatever libtsk made of it.
    ImageReadFailures noFailures;               // where an image keeps no record of its own
    ImageReadFailures* failures = &noFailures;  // the image's own record, as long as it lives
    bool failedSince(std::uint64_t before) const { return failures->count != before; }
    std::uint64_t rootIdentity = 0;

    bool isFat() const { return TSK_FS_TYPE_ISFAT(fs->ftype); }

    bool isNtfs() const { return TSK_FS_TYPE_ISNTFS(fs->ftype); }

    // Where FAT's directory entries are counted from (see kFatFirstEntryAddress), from the boot
    // sector: the first sector after the reserved sectors and the FATs.
    std::uint64_t fatEntriesStart = 0;
    std::uint32_t fatSectorSize = 0;

    std::uint32_t ntfsRecordBytes = 0;
    FileHandle mft;

    // Opening (image_volume.cpp).
    std::uint64_t folderIdentity(TSK_FS_FILE* file, TSK_INUM_T address) const;

    // FAT's own structures (fat_volume.cpp).
    bool startFat();
    bool fatDirectoryEntry(TSK_INUM_T address, std::uint8_t (&entry)[volume::kFatEntrySize]) const;
    std::optional<std::uint32_t> fatFirstCluster(TSK_INUM_T address) const;
    bool fatChainWhole(OpenFile& file);
    std::size_t readOwnChain(OpenFile& file, std::uint64_t offset, std::span<char> into);
    bool addFatEntries(TSK_INUM_T address, std::optional<std::uint32_t> ownFirstCluster,
                       bool libraryFailed, std::vector<Entry>& entries);

    // NTFS's file records (ntfs_records.cpp).
    bool readNtfsRecord(TSK_INUM_T address, std::vector<std::uint8_t>& record);
    bool ntfsFolderInUse(TSK_INUM_T address);
    bool ntfsRecordIntact(TSK_INUM_T address);
    std::vector<std::string> ntfsLongNames(TSK_INUM_T address, TSK_INUM_T parent);
    std::uint8_t ntfsAttributes(TSK_FS_FILE* file) const;

    // Listings and their cache (folder_listing.cpp).
    bool folderWithinBound(TSK_INUM_T address, std::optional<std::uint32_t> ownFirstCluster);
    static void byName(std::vector<Entry>& entries);
    void keep(const std::vector<Entry>& entries);
    bool placesForListing(TSK_FS_FILE* file, TSK_INUM_T address, std::uint64_t size,
                          std::size_t& listingRuns, std::vector<Run>& runs);
    const std::vector<Entry>* folder(TSK_INUM_T address, Status& status,
                                     std::optional<std::uint32_t> ownFirstCluster = {});
    bool listFromLibrary(TSK_FS_DIR* dir, TSK_INUM_T folderAddress, std::vector<Entry>& entries);

    // Lookups (lookups.cpp).
    std::optional<Entry> lookUp(std::string_view path, Status& status);

    // Open files (open_files.cpp).
    Opened open(TSK_INUM_T address, std::optional<std::uint32_t> ownFirstCluster,
                std::uint64_t ownSize);
    std::vector<Run> directRuns(TSK_FS_FILE* file, std::uint64_t size) const;
};

}  // namespace vorlin::image
