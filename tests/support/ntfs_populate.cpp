// ntfs_populate: fills a freshly made NTFS volume (mkntfs) with folders and files for tests,
// through libntfs-3g, without mounting. ntfscp can neither make folders nor set attribute bits.
//
//   ntfs_populate VOLUME MANIFEST
//
// MANIFEST has one line per entry, fields separated by tabs, paths with '/' from the root:
//   dir     PATH  FLAGS             a folder (its parent must exist)
//   file    PATH  FLAGS  HOSTFILE   a file whose unnamed data stream is HOSTFILE's bytes
//   stream  PATH  NAME   HOSTFILE   a named data stream NAME on an existing file
// FLAGS is "-" or any of "h" (hidden) and "s" (system), kept in $STANDARD_INFORMATION.
// Exit status 0 when every line was applied, else 1 with a message.

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

// libntfs-3g's headers need types.h first and the HAVE_ macros of its own configure run.
// clang-format off
extern "C" {
#define HAVE_STDINT_H 1
#define HAVE_STDDEF_H 1
#define HAVE_STDLIB_H 1
#define HAVE_STRING_H 1
#define HAVE_ERRNO_H 1
#define HAVE_SYS_TYPES_H 1
#include <ntfs-3g/types.h>
#include <ntfs-3g/attrib.h>
#include <ntfs-3g/dir.h>
#include <ntfs-3g/inode.h>
#include <ntfs-3g/unistr.h>
#include <ntfs-3g/volume.h>
}
// clang-format on

namespace {

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "ntfs_populate: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
}

std::string readHostFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        fail("cannot read " + path);
    }
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A UTF-16 name owned by this object.
struct Utf16 {
    ntfschar* text = nullptr;
    int length = 0;
    explicit Utf16(const std::string& utf8) {
        length = ntfs_mbstoucs(utf8.c_str(), &text);
        if (length < 0) {
            fail("cannot convert the name " + utf8);
        }
    }
    ~Utf16() { std::free(text); }
    Utf16(const Utf16&) = delete;
    Utf16& operator=(const Utf16&) = delete;
};

ntfs_inode* openPath(ntfs_volume* volume, const std::string& path) {
    ntfs_inode* inode = ntfs_pathname_to_inode(volume, nullptr, path.c_str());
    if (inode == nullptr) {
        fail("cannot find " + path);
    }
    return inode;
}

void setFlags(ntfs_inode* inode, const std::string& flags) {
    le32 bits = inode->flags;
    if (flags.find('h') != std::string::npos) {
        bits |= FILE_ATTR_HIDDEN;
    }
    if (flags.find('s') != std::string::npos) {
        bits |= FILE_ATTR_SYSTEM;
    }
    inode->flags = static_cast<FILE_ATTR_FLAGS>(bits);
    // The folder's index entry carries a copy of the bits as well.
    NInoSetDirty(inode);
    NInoFileNameSetDirty(inode);
}

void writeStream(ntfs_inode* inode, ntfschar* name, int nameLength, const std::string& bytes,
                 const std::string& what) {
    if (nameLength > 0 &&
        ntfs_attr_add(inode, AT_DATA, name, static_cast<u8>(nameLength), nullptr, 0) != 0) {
        fail("cannot add the stream " + what);
    }
    ntfs_attr* data = ntfs_attr_open(inode, AT_DATA, name, static_cast<u32>(nameLength));
    if (data == nullptr) {
        fail("cannot open the data of " + what);
    }
    if (!bytes.empty() && ntfs_attr_pwrite(data, 0, static_cast<s64>(bytes.size()), bytes.data()) !=
                              static_cast<s64>(bytes.size())) {
        fail("cannot write " + what);
    }
    ntfs_attr_close(data);
}

void create(ntfs_volume* volume, const std::string& path, mode_t type, const std::string& flags,
            const std::string& bytes) {
    const std::size_t slash = path.rfind('/');
    const std::string parentPath = slash == std::string::npos ? "/" : "/" + path.substr(0, slash);
    const std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
    ntfs_inode* parent = openPath(volume, parentPath);
    Utf16 name(leaf);
    ntfs_inode* inode =
        ntfs_create(parent, const_cpu_to_le32(0), name.text, static_cast<u8>(name.length), type);
    if (inode == nullptr) {
        fail("cannot create " + path);
    }
    if (type == S_IFREG) {
        writeStream(inode, AT_UNNAMED, 0, bytes, path);
    }
    setFlags(inode, flags);
    if (ntfs_inode_close_in_dir(inode, parent) != 0 || ntfs_inode_close(parent) != 0) {
        fail("cannot close " + path);
    }
}

void addStream(ntfs_volume* volume, const std::string& path, const std::string& streamName,
               const std::string& bytes) {
    ntfs_inode* inode = openPath(volume, "/" + path);
    Utf16 name(streamName);
    writeStream(inode, name.text, name.length, bytes, path + ":" + streamName);
    if (ntfs_inode_close(inode) != 0) {
        fail("cannot close " + path);
    }
}

std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> parts;
    std::istringstream in(line);
    for (std::string part; std::getline(in, part, '\t');) {
        parts.push_back(part);
    }
    return parts;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: ntfs_populate VOLUME MANIFEST\n");
        return 2;
    }
    std::ifstream manifest(argv[2]);
    if (!manifest) {
        fail(std::string("cannot read ") + argv[2]);
    }
    ntfs_volume* volume = ntfs_mount(argv[1], static_cast<ntfs_mount_flags>(0));
    if (volume == nullptr) {
        fail(std::string("cannot open ") + argv[1]);
    }
    for (std::string line; std::getline(manifest, line);) {
        const std::vector<std::string> parts = fields(line);
        if (parts.size() == 3 && parts[0] == "dir") {
            create(volume, parts[1], S_IFDIR, parts[2], {});
        } else if (parts.size() == 4 && parts[0] == "file") {
            create(volume, parts[1], S_IFREG, parts[2], readHostFile(parts[3]));
        } else if (parts.size() == 4 && parts[0] == "stream") {
            addStream(volume, parts[1], parts[2], readHostFile(parts[3]));
        } else {
            errno = EINVAL;
            fail("bad manifest line: " + line);
        }
    }
    if (ntfs_umount(volume, FALSE) != 0) {
        fail(std::string("cannot close ") + argv[1]);
    }
    return 0;
}
