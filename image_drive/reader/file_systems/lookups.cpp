/*
 * Resolves paths and listed addresses to entries and opens them for reading. lookUp walks a path
 * from the root one component at a time through the cached folder listings. openFile and openEntry
 * wrap openByPath and openByAddress and note the image's failure count first. If any read of the
 * image failed during the open, the result becomes read_error, the handle is closed and the
 * listing cache is dropped.
 */
#include "image_drive/reader/file_systems/volume_parts.h"

#include <algorithm>

#include "image_drive/reader/file_systems/folder_search.h"
#include "image_drive/reader/file_systems/name_decoding.h"

namespace vorlin::image {
using namespace volume;

// The entry a path names; for the root, a made-up entry of the root folder.
std::optional<Entry> ImageVolume::Parts::lookUp(std::string_view path, Status& status) {
    // The walk starts at the root, so a path of only separators or "." components returns this
    // entry unchanged.
    Entry current;
    current.address = fs->root_inum;
    current.attributes = kAttrDirectory;
    current.identity = rootIdentity;
    while (!path.empty()) {
        // Both separators count and runs of them collapse: "\\a//b" gives "a", then "b". A
        // trailing separator only ends the walk, so "a/" yields a even when a is a file.
        const std::size_t start = path.find_first_not_of("\\/");
        if (start == std::string_view::npos) {
            break;
        }
        path.remove_prefix(start);
        const std::size_t end = std::min(path.find_first_of("\\/"), path.size());
        const std::string_view component = path.substr(0, end);
        path.remove_prefix(end);
        if (component == ".") {
            continue;
        }
        // This is checked only before descending, so the last component may name a file.
        if ((current.attributes & kAttrDirectory) == 0) {
            status = Status::not_a_folder;
            return std::nullopt;
        }
        const std::vector<Entry>* entries =
            folder(current.address, status, current.ownFirstCluster);
        if (entries == nullptr) {
            return std::nullopt;
        }
        // A component matches an entry's listed name or its short name.
        const std::optional<std::size_t> match = findListedName(
            entries->size(), component,
            [&](std::size_t i) -> const std::string& { return (*entries)[i].name; },
            [&](std::size_t i) -> const std::string& { return (*entries)[i].shortName; });
        if (!match) {
            status = Status::not_found;
            return std::nullopt;
        }
        current = (*entries)[*match];
    }
    return current;
}

Opened ImageVolume::openFile(std::string_view path) {
    // The failure count is taken before the open so failedWhileOpening can tell whether this open
    // met a failed read.
    const std::uint64_t failuresBefore = parts_->failures->count;
    Opened opened = openByPath(path);
    return failedWhileOpening(failuresBefore, std::move(opened));
}

// An open during which a read of the image failed fails: what libtsk read of the file's record
// or of the folders above it may be zeros.
Opened ImageVolume::failedWhileOpening(std::uint64_t failuresBefore, Opened opened) {
    if (!parts_->failedSince(failuresBefore)) {
        return opened;
    }
    // Only a successful open holds a handle that needs releasing.
    if (opened.status == Status::ok) {
        close(opened.handle);
    }
    // Cached listings may have been built from the zeros a failed read returned, so all of them
    // are dropped.
    parts_->folders.clear();
    parts_->keptEntries = 0;
    return {Status::read_error, 0, 0, {}};
}

Opened ImageVolume::openByPath(std::string_view path) {
    Status status = Status::ok;
    const std::optional<Entry> entry = parts_->lookUp(path, status);
    if (!entry) {
        return {status, 0, 0, {}};
    }
    if ((entry->attributes & kAttrDirectory) != 0) {
        return {Status::is_a_folder, 0, 0, {}};
    }
    return parts_->open(entry->address, entry->ownFirstCluster, entry->size);
}

Opened ImageVolume::openEntry(std::uint64_t address) {
    const std::uint64_t failuresBefore = parts_->failures->count;
    Opened opened = openByAddress(address);
    return failedWhileOpening(failuresBefore, std::move(opened));
}

Opened ImageVolume::openByAddress(std::uint64_t address) {
    // Without the bit, the address is the library's file number, and open checks its range.
    if ((address & kOwnEntry) == 0) {
        return parts_->open(address, std::nullopt, 0);
    }
    // The reader's own FAT entry: read again where it stands, and only a live file entry opens.
    std::uint8_t raw[kFatEntrySize];
    const TSK_INUM_T at = address & ~kOwnEntry;
    // A first byte of 0 or 0xE5 marks a free entry and attribute 0x0F a long-name piece. Neither
    // of these, nor a volume label, opens as a file.
    if (!parts_->fat || !parts_->fatDirectoryEntry(at, raw) || raw[0] == 0 || raw[0] == 0xE5 ||
        raw[11] == 0x0F || (raw[11] & kAttrVolumeLabel) != 0) {
        return {Status::not_found, 0, 0, {}};
    }
    if ((raw[11] & kAttrDirectory) != 0) {
        return {Status::is_a_folder, 0, 0, {}};
    }
    FatDirectoryEntry entry;
    std::copy(std::begin(raw), std::end(raw), entry.raw.begin());
    // The file is read through the reader's own chain, starting at the entry's first cluster and
    // limited to its recorded size.
    return parts_->open(at, entry.firstCluster(parts_->fat->geometry().bits), entry.size());
}

}  // namespace vorlin::image
