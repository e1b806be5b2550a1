#include "image_drive/reader/file_systems/volume_parts.h"

#include <cstring>

#include "image_drive/reader/file_systems/name_decoding.h"
#include "image_drive/reader/little_endian.h"

namespace vorlin::image {
using namespace volume;

// The file record of `address` as it stands on disk; false when it cannot be read.
bool ImageVolume::Parts::readNtfsRecord(TSK_INUM_T address, std::vector<std::uint8_t>& record) {
    if (ntfsRecordBytes == 0) {
        std::uint8_t boot[512];
        if (tsk_fs_read(fs.get(), 0, reinterpret_cast<char*>(boot), sizeof boot) !=
            static_cast<ssize_t>(sizeof boot)) {
            tsk_error_reset();
            return false;
        }
        const std::uint32_t cluster = le16(boot + 11) * boot[13];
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
bool ImageVolume::Parts::ntfsFolderInUse(TSK_INUM_T address) {
    constexpr std::uint8_t kInUse = 0x01;
    constexpr std::uint8_t kFolder = 0x02;
    std::vector<std::uint8_t> record;
    return readNtfsRecord(address, record) && record.size() > 0x16 &&
           (record[0x16] & (kInUse | kFolder)) == (kInUse | kFolder);
}

// NTFS: whether the file record of `address` stands whole: its magic, its update sequence
// (each 512-byte stride ends as the record's header says, or a write was torn), and a chain
// of attributes that stays inside it. The library takes some damaged records for files of
// no data; such a file is named as unreadable instead of being read as empty.
bool ImageVolume::Parts::ntfsRecordIntact(TSK_INUM_T address) {
    std::vector<std::uint8_t> record;
    if (!readNtfsRecord(address, record) || std::memcmp(record.data(), "FILE", 4) != 0) {
        return false;
    }
    auto u16 = [&](std::size_t at) { return le16(record.data() + at); };
    auto u32 = [&](std::size_t at) { return le32(record.data() + at); };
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

// NTFS: the long (not DOS) names the file record of `address` gives it in folder `parent`,
// decoded from UTF-16 by the reader (the library turns an unpaired surrogate into '^' and
// drops the letter after it). Only for records that stand whole.
std::vector<std::string> ImageVolume::Parts::ntfsLongNames(TSK_INUM_T address, TSK_INUM_T parent) {
    std::vector<std::string> names;
    std::vector<std::uint8_t> record;
    if (!ntfsRecordIntact(address) || !readNtfsRecord(address, record)) {
        return names;
    }
    auto u16 = [&](std::size_t at) { return le16(record.data() + at); };
    auto u32 = [&](std::size_t at) { return le32(record.data() + at); };
    // The bytes the update sequence stands in for at the end of each 512-byte stride.
    const std::uint32_t sequenceAt = u16(4);
    for (std::uint32_t stride = 1; stride < u16(6); ++stride) {
        record[stride * 512 - 2] = record[sequenceAt + 2 * stride];
        record[stride * 512 - 1] = record[sequenceAt + 2 * stride + 1];
    }
    constexpr std::uint32_t kFileName = 0x30;
    constexpr std::uint8_t kDosNamespace = 2;
    const std::uint32_t used = u32(0x18);
    for (std::uint32_t at = u16(0x14); at + 8 <= used && u32(at) != 0xFFFFFFFF; at += u32(at + 4)) {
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

std::uint8_t ImageVolume::Parts::ntfsAttributes(TSK_FS_FILE* file) const {
    const TSK_FS_ATTR* info = tsk_fs_file_attr_get_type(file, TSK_FS_ATTR_TYPE_NTFS_SI, 0, 0);
    if (info == nullptr || (info->flags & TSK_FS_ATTR_RES) == 0 || info->rd.buf == nullptr ||
        info->size < 36) {
        tsk_error_reset();
        return 0;
    }
    return static_cast<std::uint8_t>(info->rd.buf[32] & (kAttrHidden | kAttrSystem));
}

bool volume::isNtfsMetadataFile(TSK_INUM_T address, std::string_view name) {
    static constexpr std::string_view kNames[] = {
        "$MFT",    "$MFTMirr", "$LogFile", "$Volume", "$AttrDef", ".",
        "$Bitmap", "$Boot",    "$BadClus", "$Secure", "$UpCase",  "$Extend",
    };
    return address < std::size(kNames) && name == kNames[address];
}

}  // namespace vorlin::image
