#include "image_drive/reader/file_systems/volume_parts.h"

#include <algorithm>
#include <unordered_map>

#include "image_drive/protocol/image_limits.h"
#include "image_drive/reader/file_systems/name_decoding.h"

namespace vorlin::image {
using namespace volume;

// The folder's directory data is within kMaxFolderBytes (false: it is not read at all).
bool ImageVolume::Parts::folderWithinBound(TSK_INUM_T address,
                                           std::optional<std::uint32_t> ownFirstCluster) {
    if (fat) {
        const std::optional<std::uint32_t> first =
            ownFirstCluster ? ownFirstCluster : fatFirstCluster(address);
        if (!first) {
            return true;  // the root: fixed in size, or a chain bounded below
        }
        bool complete = false;
        std::uint64_t bytes = 0;
        for (const Run& run :
             fat->chain(*first, kMaxFolderBytes + 1, kMaxFolderBytes / 512, true, complete)) {
            bytes += run.length;
        }
        return bytes <= kMaxFolderBytes;
    }
    FileHandle dir(tsk_fs_file_open_meta(fs.get(), nullptr, address));
    if (!dir || dir->meta == nullptr) {
        tsk_error_reset();
        return true;  // the library's own failure decides
    }
    if (isNtfs()) {
        const TSK_FS_ATTR* index =
            tsk_fs_file_attr_get_type(dir.get(), TSK_FS_ATTR_TYPE_NTFS_IDXALLOC, 0, 0);
        tsk_error_reset();
        return index == nullptr || index->size <= static_cast<TSK_OFF_T>(kMaxFolderBytes);
    }
    return dir->meta->size <= static_cast<TSK_OFF_T>(kMaxFolderBytes);
}

// In name byte order; entries of one name stay in the order the folder holds them.
void ImageVolume::Parts::byName(std::vector<Entry>& entries) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.name < b.name; });
}

// Each kept run counts as one more entry.
void ImageVolume::Parts::keep(const std::vector<Entry>& entries) {
    std::size_t cost = entries.size();
    for (const Entry& entry : entries) {
        cost += entry.runs.size();
    }
    if (keptEntries + cost > kMaxKeptEntries) {
        folders.clear();
        keptEntries = 0;
    }
    keptEntries += cost;
}

// Where a listed file's bytes lie in the image file, checked as an open checks them (its
// NTFS record whole, its FAT chain whole), to hand over with the listing. False when the
// file is to be opened through the reader: no places, more than kMaxListedRuns pieces, or
// the listing's kMaxListingRuns used up (`listingRuns` counts them).
bool ImageVolume::Parts::placesForListing(TSK_FS_FILE* file, TSK_INUM_T address, std::uint64_t size,
                                          std::size_t& listingRuns, std::vector<Run>& runs) {
    if (!places || listingRuns >= kMaxListingRuns || file->meta == nullptr ||
        file->meta->type == TSK_FS_META_TYPE_DIR || (isNtfs() && !ntfsRecordIntact(address))) {
        return false;
    }
    if (fat) {
        OpenFile probe;
        probe.address = address;
        probe.size = size;
        if (!fatChainWhole(probe) || !fat->geometry().firstFatInUse) {
            return false;  // read through the reader's own chain
        }
    }
    if (size == 0) {
        return true;  // nothing to read
    }
    runs = directRuns(file, size);
    if (runs.empty() || runs.size() > kMaxListedRuns ||
        runs.size() > kMaxListingRuns - listingRuns) {
        runs.clear();
        return false;
    }
    listingRuns += runs.size();
    return true;
}

// The folder's entries as listed; null when it cannot be read (or is past the bounds of
// image_limits.h).
const std::vector<Entry>* ImageVolume::Parts::folder(TSK_INUM_T address, Status& status,
                                                     std::optional<std::uint32_t> ownFirstCluster) {
    if (auto known = folders.find(address); known != folders.end()) {
        return &known->second;
    }
    if (!folderWithinBound(address, ownFirstCluster)) {
        status = Status::read_error;
        return nullptr;
    }
    // libtsk lists a folder whose record is no longer marked as a folder in use as an empty
    // one. (A torn record it refuses to open by itself.)
    if (isNtfs() && !ntfsFolderInUse(address)) {
        status = Status::read_error;
        return nullptr;
    }
    std::vector<Entry> entries;
    std::unique_ptr<TSK_FS_DIR, CloseDir> dir(
        ownFirstCluster ? nullptr : tsk_fs_dir_open_meta(fs.get(), address));
    if (!dir && !fat) {
        tsk_error_reset();
        status = Status::read_error;
        return nullptr;
    }
    tsk_error_reset();
    if (dir && !listFromLibrary(dir.get(), address, entries)) {
        status = Status::read_error;
        return nullptr;
    }
    if (fat && !addFatEntries(address, ownFirstCluster, !dir, entries)) {
        status = Status::read_error;
        return nullptr;
    }
    for (Entry& entry : entries) {
        entry.name = shownName(entry.name);
        entry.shortName = shownName(entry.shortName);
    }
    byName(entries);
    // One name twice in a folder (a directory written by hand): the later entries show it
    // with U+F03A and a number, so that each can be named, and opened, on its own.
    bool renamed = false;
    for (std::size_t i = 0; i < entries.size();) {
        std::size_t same = i + 1;
        for (; same < entries.size() && entries[same].name == entries[i].name; ++same) {
            entries[same].name += "\xEF\x80\xBA" + std::to_string(same - i + 1);
            renamed = true;
        }
        i = same;
    }
    if (renamed) {
        byName(entries);
    }
    keep(entries);
    return &folders.emplace(address, std::move(entries)).first->second;
}

// The Sleuth Kit's listing of a folder; false past kMaxFolderEntries.
bool ImageVolume::Parts::listFromLibrary(TSK_FS_DIR* dir, TSK_INUM_T folderAddress,
                                         std::vector<Entry>& entries) {
    std::unordered_map<TSK_INUM_T, std::size_t> byAddress;  // NTFS: a DOS name beside a long one
    std::size_t listingRuns = 0;
    const std::size_t count = tsk_fs_dir_getsize(dir);
    if (count > kMaxFolderEntries) {
        return false;
    }
    for (std::size_t i = 0; i < count; ++i) {
        FileHandle file(tsk_fs_dir_get(dir, i));
        if (!file || file->name == nullptr || file->name->name == nullptr) {
            tsk_error_reset();
            continue;
        }
        const TSK_FS_NAME& name = *file->name;
        const std::string_view text = name.name;
        if ((name.flags & TSK_FS_NAME_FLAG_ALLOC) == 0 || text.empty() || text == "." ||
            text == ".." || name.type == TSK_FS_NAME_TYPE_VIRT ||
            name.type == TSK_FS_NAME_TYPE_VIRT_DIR ||
            (isNtfs() && isNtfsMetadataFile(name.meta_addr, text)) ||
            (file->meta != nullptr && (file->meta->flags & TSK_FS_META_FLAG_ALLOC) == 0)) {
            continue;
        }
        Entry entry;
        entry.name = std::string(text);
        entry.address = name.meta_addr;
        if (file->meta == nullptr) {
            // Its record could not be read: listed, so that opening it names it as unread.
            tsk_error_reset();
            entry.attributes = TSK_FS_IS_DIR_NAME(name.type) ? kAttrDirectory : 0;
            entries.push_back(std::move(entry));
            continue;
        }
        const bool isFolder =
            TSK_FS_IS_DIR_NAME(name.type) || file->meta->type == TSK_FS_META_TYPE_DIR;
        entry.size =
            isFolder ? 0 : static_cast<std::uint64_t>(std::max<TSK_OFF_T>(file->meta->size, 0));
        entry.attributes = isFolder ? kAttrDirectory : 0;
        if (isFolder) {
            entry.identity = folderIdentity(file.get(), name.meta_addr);
        }
        if (isFat()) {
            std::uint8_t raw[kFatEntrySize];
            if (fatDirectoryEntry(name.meta_addr, raw)) {
                if ((raw[11] & kAttrVolumeLabel) != 0) {
                    continue;  // the disk's label, which libtsk lists as a file
                }
                entry.attributes |= raw[11] & (kAttrHidden | kAttrSystem);
                const std::string shortName = shortNameOf(raw);
                const bool hasLongName = name.shrt_name != nullptr && *name.shrt_name != '\0';
                if (hasLongName) {
                    entry.shortName = shortName;
                } else {
                    entry.name = shortName;  // libtsk's copy replaces bytes above 127
                }
            }
        } else if (isNtfs()) {
            entry.attributes |= ntfsAttributes(file.get());
            if (entry.name.find('^') != std::string::npos) {
                // Perhaps the library's stand-in for an unpaired surrogate: the record's
                // own name, decoded here, when it holds one.
                for (const std::string& own : ntfsLongNames(name.meta_addr, folderAddress)) {
                    if (own.find("\xEF\xBF\xBD") != std::string::npos) {
                        entry.name = own;
                        break;
                    }
                }
            }
            if (auto seen = byAddress.find(name.meta_addr); seen != byAddress.end()) {
                Entry& first = entries[seen->second];
                // The longer of the two names is the long one; the other is its 8.3 form.
                if (entry.name.size() > first.name.size()) {
                    std::swap(first.name, entry.name);
                }
                first.shortName = entry.name;
                continue;
            }
            byAddress.emplace(name.meta_addr, entries.size());
        }
        if (!isFolder) {
            entry.placed =
                placesForListing(file.get(), name.meta_addr, entry.size, listingRuns, entry.runs);
        }
        entries.push_back(std::move(entry));
    }
    return true;
}

Listing ImageVolume::list(std::string_view path) {
    const std::uint64_t failuresBefore = parts_->failures->count;
    Listing listing = listFolder(path);
    if (parts_->failedSince(failuresBefore)) {
        // What was read of this folder (or of those above it) may hold zeros for its entries:
        // nothing of it is kept or listed.
        parts_->folders.clear();
        parts_->keptEntries = 0;
        return {Status::read_error, {}};
    }
    return listing;
}

Listing ImageVolume::listFolder(std::string_view path) {
    Status status = Status::ok;
    const std::optional<Entry> folder = parts_->lookUp(path, status);
    if (!folder) {
        return {status, {}};
    }
    if ((folder->attributes & kAttrDirectory) == 0) {
        return {Status::not_a_folder, {}};
    }
    const std::vector<Entry>* entries =
        parts_->folder(folder->address, status, folder->ownFirstCluster);
    if (entries == nullptr) {
        return {status, {}};
    }
    Listing listing;
    listing.identity = folder->identity;
    listing.entries.reserve(entries->size());
    for (const Entry& entry : *entries) {
        listing.entries.push_back(
            {entry.name, entry.attributes, entry.size,
             entry.ownFirstCluster ? kOwnEntry | entry.address : std::uint64_t{entry.address},
             entry.placed, entry.runs});
    }
    return listing;
}

}  // namespace vorlin::image
