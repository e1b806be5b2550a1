/*
 * Tells pseudo and remote file systems apart from others by looking up the low 32 bits of a statfs
 * type in fixed tables. PseudoFolders records, once at construction, the device and inode of "/"
 * and of whichever of /proc, /sys, /dev and /run exist as folders. Later checks compare a stat
 * result with those identities rather than with a path, so a folder is recognised however it was
 * reached.
 */
#include "platform/host/files/pseudo_file_systems.h"

#include <linux/magic.h>

#include <algorithm>
#include <array>
#include <string>

namespace vorlin::host {
namespace {

// Types missing from some versions of <linux/magic.h>.
constexpr unsigned long kConfigFsMagic = 0x62656570;
constexpr unsigned long kFuseControlMagic = 0x65735543;
constexpr unsigned long kMessageQueueMagic = 0x19800202;

// Searched linearly; the order of entries does not matter.
constexpr std::array<unsigned long, 21> kPseudoTypes = {
    PROC_SUPER_MAGIC,    SYSFS_MAGIC,     DEVPTS_SUPER_MAGIC, CGROUP_SUPER_MAGIC,
    CGROUP2_SUPER_MAGIC, DEBUGFS_MAGIC,   TRACEFS_MAGIC,      SECURITYFS_MAGIC,
    PSTOREFS_MAGIC,      BPF_FS_MAGIC,    BINFMTFS_MAGIC,     SELINUX_MAGIC,
    SMACK_MAGIC,         EFIVARFS_MAGIC,  NSFS_MAGIC,         RDTGROUP_SUPER_MAGIC,
    AUTOFS_SUPER_MAGIC,  HUGETLBFS_MAGIC, kConfigFsMagic,     kFuseControlMagic,
    kMessageQueueMagic,
};

// Network and user-space file systems, as statfs reports them.
constexpr std::array<unsigned long, 11> kRemoteTypes = {
    NFS_SUPER_MAGIC, SMB_SUPER_MAGIC, CODA_SUPER_MAGIC, AFS_SUPER_MAGIC,
    0xFE534D42UL,  // SMB2
    0xFF534D42UL,  // CIFS
    0x65735546UL,  // FUSE
    0x01021997UL,  // 9P
    0x00C36400UL,  // Ceph
    0x564CUL,      // NCP
    0x47504653UL,  // GPFS
};

constexpr std::array<std::string_view, 4> kPseudoRootNames = {"proc", "sys", "dev", "run"};

}  // namespace

bool isPseudoFileSystemType(unsigned long type) {
    // statfs reports some magics sign-extended; compare the low 32 bits.
    const unsigned long low = type & 0xffffffffUL;
    return std::find(kPseudoTypes.begin(), kPseudoTypes.end(), low) != kPseudoTypes.end();
}

bool isRemoteFileSystemType(unsigned long type) {
    const unsigned long low = type & 0xffffffffUL;
    return std::find(kRemoteTypes.begin(), kRemoteTypes.end(), low) != kRemoteTypes.end();
}

PseudoFolders::PseudoFolders() {
    struct stat info {};
    // When "/" cannot be stat'ed, haveRoot_ stays false and isHostRoot is false for every folder.
    if (::stat("/", &info) == 0) {
        root_ = {info.st_dev, info.st_ino};
        haveRoot_ = true;
    }
    for (std::string_view name : kPseudoRootNames) {
        const std::string path = "/" + std::string(name);
        // A name that is missing or not a folder is not recorded, so pseudo_ holds zero to four
        // identities; stat follows links, so a linked /run records its target.
        if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            pseudo_.push_back({info.st_dev, info.st_ino});
        }
    }
}

// Compares the bare name exactly and case-sensitively; it does not look at any path or file.
bool PseudoFolders::isPseudoRootName(std::string_view name) {
    return std::find(kPseudoRootNames.begin(), kPseudoRootNames.end(), name) !=
           kPseudoRootNames.end();
}

bool PseudoFolders::same(const Identity& identity, const struct stat& folder) {
    // Device and inode together identify one file on the host; either alone is not enough.
    return identity.device == folder.st_dev && identity.inode == folder.st_ino;
}

bool PseudoFolders::isHostRoot(const struct stat& folder) const {
    return haveRoot_ && same(root_, folder);
}

bool PseudoFolders::isPseudoFolder(const struct stat& folder) const {
    return std::any_of(pseudo_.begin(), pseudo_.end(),
                       [&](const Identity& identity) { return same(identity, folder); });
}

}  // namespace vorlin::host
