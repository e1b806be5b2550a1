#include "image_drive/reader/file_systems/image_volume.h"

#include <tsk/libtsk.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <unordered_map>
#include <vector>

#include "image_drive/protocol/image_limits.h"
#include "image_drive/reader/file_systems/fat_structures.h"

namespace vorlin::image {
namespace {

constexpr unsigned kHidden = 2;
constexpr unsigned kSystem = 4;
constexpr unsigned kVolumeLabel = 8;
constexpr unsigned kDirectory = 16;
// NTFS keeps its own files ($MFT, $LogFile, ..., $Extend) in the first 24 records.
constexpr TSK_INUM_T kNtfsFirstUserRecord = 24;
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

// Code page 437's upper half as Unicode code points.
constexpr std::array<std::uint16_t, 128> kCodePage437High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

void appendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

char foldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalFolded(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return foldAscii(x) == foldAscii(y);
           });
}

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

// The 8.3 name of a FAT directory entry, as written ("README.TXT"), decoded from code page 437.
std::string shortNameOf(const std::uint8_t* entry) {
    std::string raw;
    auto field = [&](int from, int length) {
        std::string part(reinterpret_cast<const char*>(entry + from), static_cast<size_t>(length));
        part.erase(part.find_last_not_of(' ') + 1);
        return part;
    };
    std::string base = field(0, 8);
    if (!base.empty() && static_cast<unsigned char>(base[0]) == 0x05) {
        base[0] = static_cast<char>(0xE5);  // a name that really starts with 0xE5
    }
    const std::string extension = field(8, 3);
    raw = extension.empty() ? base : base + '.' + extension;
    return utf8FromCodePage437(raw);
}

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

// A name as listed: a backslash or a slash in it (a FAT directory written by hand, a name that
// ntfs-3g wrote) is shown as U+F05C or U+F02F, as Wine shows characters Windows forbids in names,
// so that a path never splits inside a name; a NUL byte (a damaged 8.3 name) as U+F000, so that
// a path never ends inside one.
std::string shownName(std::string_view name) {
    std::string shown;
    shown.reserve(name.size());
    for (const char c : name) {
        if (c == '\\') {
            shown += "\xEF\x81\x9C";
        } else if (c == '/') {
            shown += "\xEF\x80\xAF";
        } else if (c == '\0') {
            shown += "\xEF\x80\x80";
        } else {
            shown.push_back(c);
        }
    }
    return shown;
}

// UTF-16 as UTF-8; a unit that is not part of a valid pair becomes U+FFFD on its own, and the
// letter after it stays.
std::string utf8FromUtf16(std::u16string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t code = text[i];
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            code = 0xFFFD;
        }
        if (code >= 0x10000) {
            out.push_back(static_cast<char>(0xF0 | (code >> 18)));
            out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            appendUtf8(out, code);
        }
    }
    return out;
}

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

std::string utf8FromCodePage437(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        appendUtf8(out, byte < 0x80 ? byte : kCodePage437High[byte - 0x80]);
    }
    return out;
}

struct ImageVolume::Parts {
    ImageHandle image;
    FileSystemHandle fs;
    std::unordered_map<TSK_INUM_T, std::vector<Entry>> folders;
    std::size_t keptEntries = 0;  // in `folders`, at most kMaxKeptEntries
    std::unordered_map<std::uint32_t, OpenFile> files;
    std::optional<FatStructures> fat;  // FAT's own structures, where the library gives up
    std::uint64_t namesCompared = 0;   // by lookups of paths, for tests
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

    // A folder's identity: on FAT the first block of its entries (two directory entries may
    // lead to the same folder, and each has an address of its own), elsewhere its address.
    std::uint64_t folderIdentity(TSK_FS_FILE* file, TSK_INUM_T address) const {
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
    bool isNtfs() const { return TSK_FS_TYPE_ISNTFS(fs->ftype); }

    // Where a file's bytes lie in the image file, when they lie there as they are: plain blocks
    // covering the whole size, nothing compressed, encrypted, sparse or left to fill with zeros,
    // each with a place (image_places.h). Empty otherwise, and the bytes go through libtsk's
    // reads.
    std::vector<Run> directRuns(TSK_FS_FILE* file, std::uint64_t size) const {
        const TSK_FS_ATTR* data = tsk_fs_file_attr_get(file);
        if (data == nullptr) {
            tsk_error_reset();
            return {};
        }
        constexpr int kNotPlain = TSK_FS_ATTR_COMP | TSK_FS_ATTR_ENC | TSK_FS_ATTR_SPARSE;
        if ((data->flags & TSK_FS_ATTR_NONRES) == 0 || (data->flags & kNotPlain) != 0 ||
            data->nrd.skiplen != 0 || static_cast<std::uint64_t>(data->size) != size ||
            data->nrd.initsize < data->size) {
            return {};
        }
        const std::uint64_t block = fs->block_size;
        std::vector<Run> runs;
        std::uint64_t covered = 0;
        for (const TSK_FS_ATTR_RUN* run = data->nrd.run; run != nullptr && covered < size;
             run = run->next) {
            if (run->flags != TSK_FS_ATTR_RUN_FLAG_NONE || run->offset * block != covered ||
                run->len == 0) {
                return {};
            }
            const std::uint64_t length = std::min<std::uint64_t>(run->len * block, size - covered);
            const std::uint64_t at = static_cast<std::uint64_t>(fs->offset) + run->addr * block;
            if (!places->place(at, length, covered, runs)) {
                return {};
            }
            covered += length;
        }
        return covered == size ? runs : std::vector<Run>();
    }

    // Where FAT's directory entries are counted from (see kFatFirstEntryAddress), from the boot
    // sector: the first sector after the reserved sectors and the FATs.
    std::uint64_t fatEntriesStart = 0;
    std::uint32_t fatSectorSize = 0;

    bool readFatLayout() {
        std::uint8_t boot[512];
        if (tsk_fs_read(fs.get(), 0, reinterpret_cast<char*>(boot), sizeof boot) !=
            static_cast<ssize_t>(sizeof boot)) {
            tsk_error_reset();
            return false;
        }
        auto u16 = [&](int at) {
            return static_cast<std::uint32_t>(boot[at] | (boot[at + 1] << 8));
        };
        auto u32 = [&](int at) { return u16(at) | (u16(at + 2) << 16); };
        const std::uint32_t sectorSize = u16(11);
        const std::uint32_t reserved = u16(14);
        const std::uint32_t fats = boot[16];
        const std::uint32_t fatSize = u16(22) != 0 ? u16(22) : u32(36);
        if (sectorSize < kFatEntrySize || sectorSize % kFatEntrySize != 0) {
            return false;
        }
        fatSectorSize = sectorSize;
        fatEntriesStart =
            (static_cast<std::uint64_t>(reserved) + static_cast<std::uint64_t>(fats) * fatSize) *
            sectorSize;
        return true;
    }

    // NTFS: whether the file record of `address` stands whole: its magic, its update sequence
    // (each 512-byte stride ends as the record's header says, or a write was torn), and a chain
    // of attributes that stays inside it. The library takes some damaged records for files of
    // no data; such a file is named as unreadable instead of being read as empty.
    // The file record of `address` as it stands on disk; false when it cannot be read.
    bool readNtfsRecord(TSK_INUM_T address, std::vector<std::uint8_t>& record) {
        if (ntfsRecordBytes == 0) {
            std::uint8_t boot[512];
            if (tsk_fs_read(fs.get(), 0, reinterpret_cast<char*>(boot), sizeof boot) !=
                static_cast<ssize_t>(sizeof boot)) {
                tsk_error_reset();
                return false;
            }
            const std::uint32_t cluster =
                static_cast<std::uint32_t>(boot[11] | (boot[12] << 8)) * boot[13];
            const auto perRecord = static_cast<std::int8_t>(boot[0x40]);
            ntfsRecordBytes = perRecord < 0 ? (perRecord >= -20 ? 1u << -perRecord : 0)
                                            : cluster * static_cast<std::uint32_t>(perRecord);
            if (ntfsRecordBytes < 512 || ntfsRecordBytes > 65536) {
                ntfsRecordBytes = 0;
                return false;
            }
            mft.reset(tsk_fs_file_open_meta(fs.get(), nullptr, 0));
            tsk_error_reset();
        }
        if (!mft) {
            return false;
        }
        record.resize(ntfsRecordBytes);
        const ssize_t got = tsk_fs_file_read(
            mft.get(), static_cast<TSK_OFF_T>(address * ntfsRecordBytes),
            reinterpret_cast<char*>(record.data()), record.size(), TSK_FS_FILE_READ_FLAG_NONE);
        tsk_error_reset();
        return got == static_cast<ssize_t>(record.size());
    }

    // NTFS: whether the record of `address` is marked in use and as a folder (its flags).
    bool ntfsFolderInUse(TSK_INUM_T address) {
        constexpr std::uint8_t kInUse = 0x01;
        constexpr std::uint8_t kFolder = 0x02;
        std::vector<std::uint8_t> record;
        return readNtfsRecord(address, record) && record.size() > 0x16 &&
               (record[0x16] & (kInUse | kFolder)) == (kInUse | kFolder);
    }

    bool ntfsRecordIntact(TSK_INUM_T address) {
        std::vector<std::uint8_t> record;
        if (!readNtfsRecord(address, record) || std::memcmp(record.data(), "FILE", 4) != 0) {
            return false;
        }
        auto u16 = [&](std::size_t at) {
            return static_cast<std::uint32_t>(record[at] | (record[at + 1] << 8));
        };
        auto u32 = [&](std::size_t at) { return u16(at) | (u16(at + 2) << 16); };
        const std::uint32_t sequenceAt = u16(4);
        const std::uint32_t sequenceCount = u16(6);
        if (sequenceCount != ntfsRecordBytes / 512 + 1 ||
            sequenceAt + 2 * sequenceCount > ntfsRecordBytes) {
            return false;
        }
        for (std::uint32_t stride = 1; stride < sequenceCount; ++stride) {
            if (u16(stride * 512 - 2) != u16(sequenceAt)) {
                return false;
            }
        }
        const std::uint32_t used = u32(0x18);
        std::uint32_t attribute = u16(0x14);
        if (used > ntfsRecordBytes || attribute < sequenceAt + 2 * sequenceCount ||
            attribute % 8 != 0) {
            return false;
        }
        while (attribute + 8 <= used) {
            if (u32(attribute) == 0xFFFFFFFF) {
                return true;  // the end marker
            }
            const std::uint32_t length = u32(attribute + 4);
            if (length < 16 || length % 8 != 0 || attribute + length > used) {
                return false;
            }
            attribute += length;
        }
        return false;  // no end marker inside the record
    }
    std::uint32_t ntfsRecordBytes = 0;
    FileHandle mft;

    // NTFS: the long (not DOS) names the file record of `address` gives it in folder `parent`,
    // decoded from UTF-16 by the reader (the library turns an unpaired surrogate into '^' and
    // drops the letter after it). Only for records that stand whole.
    std::vector<std::string> ntfsLongNames(TSK_INUM_T address, TSK_INUM_T parent) {
        std::vector<std::string> names;
        std::vector<std::uint8_t> record;
        if (!ntfsRecordIntact(address) || !readNtfsRecord(address, record)) {
            return names;
        }
        auto u16 = [&](std::size_t at) {
            return static_cast<std::uint32_t>(record[at] | (record[at + 1] << 8));
        };
        auto u32 = [&](std::size_t at) { return u16(at) | (u16(at + 2) << 16); };
        // The bytes the update sequence stands in for at the end of each 512-byte stride.
        const std::uint32_t sequenceAt = u16(4);
        for (std::uint32_t stride = 1; stride < u16(6); ++stride) {
            record[stride * 512 - 2] = record[sequenceAt + 2 * stride];
            record[stride * 512 - 1] = record[sequenceAt + 2 * stride + 1];
        }
        constexpr std::uint32_t kFileName = 0x30;
        constexpr std::uint8_t kDosNamespace = 2;
        const std::uint32_t used = u32(0x18);
        for (std::uint32_t at = u16(0x14); at + 8 <= used && u32(at) != 0xFFFFFFFF;
             at += u32(at + 4)) {
            const std::uint32_t length = u32(at + 4);
            if (u32(at) != kFileName || record[at + 8] != 0 || length < 0x18) {
                continue;  // another attribute, or not resident
            }
            const std::uint32_t content = at + u16(at + 0x14);
            if (content + 0x42 > at + length) {
                continue;
            }
            const std::uint64_t parentRecord =
                (static_cast<std::uint64_t>(u32(content + 4) & 0xFFFF) << 32) | u32(content);
            const std::uint32_t units = record[content + 0x40];
            if (parentRecord != parent || record[content + 0x41] == kDosNamespace ||
                content + 0x42 + 2 * units > at + length) {
                continue;
            }
            std::u16string name;
            for (std::uint32_t i = 0; i < units; ++i) {
                name.push_back(static_cast<char16_t>(u16(content + 0x42 + 2 * i)));
            }
            names.push_back(utf8FromUtf16(name));
        }
        return names;
    }

    // The reader's own view of FAT's structures, for what the library leaves out or reads
    // short; none when the boot sector describes no volume it can follow.
    void startFatStructures() {
        std::uint8_t boot[512];
        if (tsk_fs_read(fs.get(), 0, reinterpret_cast<char*>(boot), sizeof boot) !=
            static_cast<ssize_t>(sizeof boot)) {
            tsk_error_reset();
            return;
        }
        const std::optional<FatGeometry> geometry = fatGeometry(boot);
        if (!geometry) {
            return;
        }
        const TSK_OFF_T imageSize = image->size;
        const std::uint64_t volumeBytes =
            imageSize > fs->offset ? static_cast<std::uint64_t>(imageSize - fs->offset) : 0;
        TSK_FS_INFO* info = fs.get();
        fat.emplace(*geometry, volumeBytes,
                    [info](std::uint64_t at, void* into, std::size_t length) {
                        const bool whole =
                            tsk_fs_read(info, static_cast<TSK_OFF_T>(at), static_cast<char*>(into),
                                        length) == static_cast<ssize_t>(length);
                        tsk_error_reset();
                        return whole;
                    });
    }

    // The FAT directory entry of a file: attribute byte and 8.3 name.
    bool fatDirectoryEntry(TSK_INUM_T address, std::uint8_t (&entry)[kFatEntrySize]) const {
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

    std::uint8_t ntfsAttributes(TSK_FS_FILE* file) const {
        const TSK_FS_ATTR* info = tsk_fs_file_attr_get_type(file, TSK_FS_ATTR_TYPE_NTFS_SI, 0, 0);
        if (info == nullptr || (info->flags & TSK_FS_ATTR_RES) == 0 || info->rd.buf == nullptr ||
            info->size < 36) {
            tsk_error_reset();
            return 0;
        }
        return static_cast<std::uint8_t>(info->rd.buf[32] & (kHidden | kSystem));
    }

    // The FAT entry's first cluster, for a folder or file of `address` (not the root).
    std::optional<std::uint32_t> fatFirstCluster(TSK_INUM_T address) const {
        std::uint8_t raw[kFatEntrySize];
        if (!fat || address == fs->root_inum || !fatDirectoryEntry(address, raw)) {
            return std::nullopt;
        }
        FatDirectoryEntry entry;
        std::copy(std::begin(raw), std::end(raw), entry.raw.begin());
        return entry.firstCluster(fat->geometry().bits);
    }

    // The folder's directory data is within kMaxFolderBytes (false: it is not read at all).
    bool folderWithinBound(TSK_INUM_T address, std::optional<std::uint32_t> ownFirstCluster) {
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
    static void byName(std::vector<Entry>& entries) {
        std::stable_sort(entries.begin(), entries.end(),
                         [](const Entry& a, const Entry& b) { return a.name < b.name; });
    }

    // Each kept run counts as one more entry.
    void keep(const std::vector<Entry>& entries) {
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
    bool placesForListing(TSK_FS_FILE* file, TSK_INUM_T address, std::uint64_t size,
                          std::size_t& listingRuns, std::vector<Run>& runs) {
        if (!places || listingRuns >= kMaxListingRuns || file->meta == nullptr ||
            file->meta->type == TSK_FS_META_TYPE_DIR || (isNtfs() && !ntfsRecordIntact(address))) {
            return false;
        }
        if (fat) {
            OpenFile probe;
            probe.address = address;
            probe.size = size;
            if (!fatChainWhole(probe)) {
                return false;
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
    const std::vector<Entry>* folder(TSK_INUM_T address, Status& status,
                                     std::optional<std::uint32_t> ownFirstCluster = {}) {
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
    bool listFromLibrary(TSK_FS_DIR* dir, TSK_INUM_T folderAddress, std::vector<Entry>& entries) {
        std::unordered_map<TSK_INUM_T, std::size_t>
            byAddress;  // NTFS: a DOS name beside a long one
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
                (isNtfs() && name.meta_addr < kNtfsFirstUserRecord) ||
                (file->meta != nullptr && (file->meta->flags & TSK_FS_META_FLAG_ALLOC) == 0)) {
                continue;
            }
            Entry entry;
            entry.name = std::string(text);
            entry.address = name.meta_addr;
            if (file->meta == nullptr) {
                // Its record could not be read: listed, so that opening it names it as unread.
                tsk_error_reset();
                entry.attributes = TSK_FS_IS_DIR_NAME(name.type) ? kDirectory : 0;
                entries.push_back(std::move(entry));
                continue;
            }
            const bool isFolder =
                TSK_FS_IS_DIR_NAME(name.type) || file->meta->type == TSK_FS_META_TYPE_DIR;
            entry.size =
                isFolder ? 0 : static_cast<std::uint64_t>(std::max<TSK_OFF_T>(file->meta->size, 0));
            entry.attributes = isFolder ? kDirectory : 0;
            if (isFolder) {
                entry.identity = folderIdentity(file.get(), name.meta_addr);
            }
            if (isFat()) {
                std::uint8_t raw[kFatEntrySize];
                if (fatDirectoryEntry(name.meta_addr, raw)) {
                    if ((raw[11] & kVolumeLabel) != 0) {
                        continue;  // the disk's label, which libtsk lists as a file
                    }
                    entry.attributes |= raw[11] & (kHidden | kSystem);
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
                entry.placed = placesForListing(file.get(), name.meta_addr, entry.size, listingRuns,
                                                entry.runs);
            }
            entries.push_back(std::move(entry));
        }
        return true;
    }

    // FAT: the folder's entries as they stand, read by the reader itself. Entries the library
    // listed get their long names decoded here (a lone surrogate becomes U+FFFD, the letters
    // after it stay); entries it left out are added, to be read through the reader's own code.
    bool addFatEntries(TSK_INUM_T address, std::optional<std::uint32_t> ownFirstCluster,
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
            const bool isFolder = (raw.attributes() & kDirectory) != 0;
            entry.attributes = raw.attributes() & (kHidden | kSystem | kDirectory);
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

    // Opens the file at `address`: through the library, or for a FAT entry it does not know
    // (`ownFirstCluster` set) through the reader's own code.
    Opened open(TSK_INUM_T address, std::optional<std::uint32_t> ownFirstCluster,
                std::uint64_t ownSize) {
        if (files.size() >= kMaxOpenFiles) {
            return {Status::too_many_open, 0, 0, {}};
        }
        OpenFile file;
        file.address = address;
        std::vector<Run> runs;
        if (ownFirstCluster) {
            file.firstCluster = ownFirstCluster;
            file.size = ownSize;
        } else {
            if (address < fs->first_inum || address > fs->last_inum) {
                return {Status::not_found, 0, 0, {}};
            }
            if (isNtfs() && !ntfsRecordIntact(address)) {
                return {Status::read_error, 0, 0, {}};
            }
            file.tsk.reset(tsk_fs_file_open_meta(fs.get(), nullptr, address));
            if (!file.tsk || file.tsk->meta == nullptr) {
                tsk_error_reset();
                return {Status::read_error, 0, 0, {}};
            }
            if (file.tsk->meta->type == TSK_FS_META_TYPE_DIR) {
                return {Status::is_a_folder, 0, 0, {}};
            }
            file.size = static_cast<std::uint64_t>(std::max<TSK_OFF_T>(file.tsk->meta->size, 0));
            if (fat && !fatChainWhole(file)) {
                // The library would read whatever the damaged chain points at: the file is read
                // through the reader's own chain, up to where it breaks.
                file.tsk.reset();
            } else if (places) {
                runs = directRuns(file.tsk.get(), file.size);
            }
        }
        const std::uint32_t handle = nextHandle++;
        const std::uint64_t size = file.size;
        files.emplace(handle, std::move(file));
        return {Status::ok, handle, size, std::move(runs)};
    }

    // FAT: whether the file's chain covers its size through clusters marked in use, without a
    // loop; when not, the file keeps the part of its chain that can be read.
    bool fatChainWhole(OpenFile& file) {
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
    std::size_t readOwnChain(OpenFile& file, std::uint64_t offset, std::span<char> into) {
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
            if (tsk_fs_read(fs.get(),
                            static_cast<TSK_OFF_T>(run.imageOffset + (at - run.fileOffset)),
                            into.data() + done, want) != static_cast<ssize_t>(want)) {
                tsk_error_reset();
                break;
            }
            done += want;
        }
        return done;
    }

    // The entry a path names; for the root, a made-up entry of the root folder.
    std::optional<Entry> lookUp(std::string_view path, Status& status) {
        Entry current;
        current.address = fs->root_inum;
        current.attributes = kDirectory;
        current.identity = rootIdentity;
        while (!path.empty()) {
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
            if ((current.attributes & kDirectory) == 0) {
                status = Status::not_a_folder;
                return std::nullopt;
            }
            const std::vector<Entry>* entries =
                folder(current.address, status, current.ownFirstCluster);
            if (entries == nullptr) {
                return std::nullopt;
            }
            // The name as listed, found by halving (entries are in byte order); failing that,
            // the first whose long or short name matches with A-Z folded.
            const Entry* match = nullptr;
            std::size_t low = 0;
            std::size_t high = entries->size();
            while (low < high) {
                const std::size_t middle = low + (high - low) / 2;
                ++namesCompared;
                if ((*entries)[middle].name < component) {
                    low = middle + 1;
                } else {
                    high = middle;
                }
            }
            if (low < entries->size() && (*entries)[low].name == component) {
                match = &(*entries)[low];
            }
            for (std::size_t i = 0; match == nullptr && i < entries->size(); ++i) {
                const Entry& entry = (*entries)[i];
                ++namesCompared;
                if (equalFolded(entry.name, component) ||
                    (!entry.shortName.empty() && equalFolded(entry.shortName, component))) {
                    match = &entry;
                }
            }
            if (match == nullptr) {
                status = Status::not_found;
                return std::nullopt;
            }
            current = *match;
        }
        return current;
    }
};

ImageVolume::ImageVolume(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}
ImageVolume::~ImageVolume() = default;

std::unique_ptr<ImageVolume> ImageVolume::open(const std::string& imagePath,
                                               std::optional<unsigned> partition, Ready& outcome) {
    return open(openImagePieces(imagePath), partition, outcome);
}

std::unique_ptr<ImageVolume> ImageVolume::open(OpenedImage image, std::optional<unsigned> partition,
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
    if (parts->isFat() && !parts->readFatLayout()) {
        outcome = noFileSystem("the FAT boot sector could not be read");
        return nullptr;
    }
    if (parts->isFat()) {
        parts->startFatStructures();
    }
    // A compressed drive keeps everything in one file of its host volume: the host volume alone
    // would read as a nearly empty disk, so the drive is not listed at all.
    if (parts->isFat()) {
        Status status = Status::ok;
        if (const std::vector<Entry>* root = parts->folder(parts->fs->root_inum, status)) {
            for (const Entry& entry : *root) {
                const std::string_view name = entry.name;
                if (name.size() == 12 && (entry.attributes & kDirectory) == 0 &&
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
    if ((folder->attributes & kDirectory) == 0) {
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

Opened ImageVolume::openFile(std::string_view path) {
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
    if (opened.status == Status::ok) {
        close(opened.handle);
    }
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
    if ((entry->attributes & kDirectory) != 0) {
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
    if ((address & kOwnEntry) == 0) {
        return parts_->open(address, std::nullopt, 0);
    }
    // The reader's own FAT entry: read again where it stands, and only a live file entry opens.
    std::uint8_t raw[kFatEntrySize];
    const TSK_INUM_T at = address & ~kOwnEntry;
    if (!parts_->fat || !parts_->fatDirectoryEntry(at, raw) || raw[0] == 0 || raw[0] == 0xE5 ||
        raw[11] == 0x0F || (raw[11] & kVolumeLabel) != 0) {
        return {Status::not_found, 0, 0, {}};
    }
    if ((raw[11] & kDirectory) != 0) {
        return {Status::is_a_folder, 0, 0, {}};
    }
    FatDirectoryEntry entry;
    std::copy(std::begin(raw), std::end(raw), entry.raw.begin());
    return parts_->open(at, entry.firstCluster(parts_->fat->geometry().bits), entry.size());
}

std::uint64_t ImageVolume::namesCompared() const {
    return parts_->namesCompared;
}

Data ImageVolume::read(const ReadRequest& request) {
    Data data;
    data.bytes.resize(std::min<std::size_t>(request.length, kMaxReadLength));
    std::size_t got = 0;
    data.status = readInto(request, data.bytes.data(), got);
    data.bytes.resize(got);
    return data;
}

Status ImageVolume::readInto(const ReadRequest& request, char* into, std::size_t& got) {
    got = 0;
    const auto found = parts_->files.find(request.handle);
    if (found == parts_->files.end()) {
        return Status::bad_request;
    }
    OpenFile& file = found->second;
    if (request.offset >= file.size) {
        return Status::ok;
    }
    const std::uint64_t length =
        std::min<std::uint64_t>({request.length, kMaxReadLength, file.size - request.offset});
    const std::uint64_t failuresBefore = parts_->failures->count;
    if (file.tsk) {
        const ssize_t read =
            tsk_fs_file_read(file.tsk.get(), static_cast<TSK_OFF_T>(request.offset), into,
                             static_cast<std::size_t>(length), TSK_FS_FILE_READ_FLAG_NONE);
        tsk_error_reset();
        got = read > 0 ? static_cast<std::size_t>(read) : 0;
        if (read < 0 && !parts_->fat) {
            got = 0;
            return Status::read_error;
        }
    }
    // Short of the recorded size: on FAT the file's own chain gives what lies before the place
    // where it loops or breaks (the library then reads nothing at all).
    if (got < length && parts_->fat) {
        got += parts_->readOwnChain(file, request.offset + got,
                                    {into + got, static_cast<std::size_t>(length) - got});
    }
    if (got < length || parts_->failedSince(failuresBefore)) {
        return Status::read_error;  // what was read goes along with the error
    }
    return Status::ok;
}

Closed ImageVolume::close(std::uint32_t handle) {
    return {parts_->files.erase(handle) != 0 ? Status::ok : Status::bad_request};
}

std::string answer(ImageVolume& volume, std::string_view request) {
    switch (kindOf(request).value_or(Kind::ready)) {
        case Kind::list:
            if (const auto decoded = decodeListRequest(request)) {
                Listing listing = volume.list(decoded->path);
                std::string reply = encode(listing);
                if (reply.size() > kMaxPayload) {
                    // Without places it may fit; its files are then opened by requests.
                    for (ListedEntry& entry : listing.entries) {
                        entry.placed = false;
                        entry.runs.clear();
                    }
                    reply = encode(listing);
                }
                // A listing too large for one frame is a folder that cannot be listed.
                return reply.size() <= kMaxPayload ? reply
                                                   : encode(Listing{Status::read_error, {}, 0});
            }
            break;
        case Kind::open:
            if (const auto decoded = decodeOpenRequest(request)) {
                return encode(volume.openFile(decoded->path));
            }
            break;
        case Kind::open_entry:
            if (const auto decoded = decodeOpenEntryRequest(request)) {
                return encode(volume.openEntry(decoded->address));
            }
            break;
        case Kind::read:
            if (const auto decoded = decodeReadRequest(request)) {
                return encode(volume.read(*decoded));
            }
            break;
        case Kind::close:
            if (const auto decoded = decodeCloseRequest(request)) {
                return encode(volume.close(decoded->handle));
            }
            break;
        default:
            break;
    }
    return refusal(request, Status::bad_request);
}

std::string_view answerFramed(ImageVolume& volume, std::string_view request,
                              ReplyBuffers& buffers) {
    const std::optional<ReadRequest> read =
        kindOf(request) == Kind::read ? decodeReadRequest(request) : std::optional<ReadRequest>();
    if (!read) {
        buffers.others = frame(answer(volume, request));
        return buffers.others;
    }
    std::string& buffer = buffers.reads;
    const std::size_t header = dataFrameHeader(Status::ok, 0).size();
    const std::size_t room = std::min<std::size_t>(read->length, kMaxReadLength);
    if (buffer.size() < header + room) {
        buffer.resize(header + room);  // grows to the largest read asked for, once, and stays
    }
    std::size_t got = 0;
    const Status status = volume.readInto(*read, buffer.data() + header, got);
    const std::string head = dataFrameHeader(status, got);
    buffer.replace(0, head.size(), head);
    return std::string_view(buffer).substr(0, header + got);
}

}  // namespace vorlin::image
