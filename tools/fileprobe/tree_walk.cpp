/*
 * Walks one command-line path over the host file system with plain POSIX calls and reports each
 * thing met to a TreeWalkVisitor. walkPath resolves the argument; a folder goes to a Walker, and
 * anything else goes straight to the visitor as a file. Walker lists a folder, sorts its entries
 * by name bytes, and visits them depth-first. Each entry is classified by the listing's type, or
 * by lstat when that type does not settle it. Links to files are passed on as files; links to
 * folders, special files and pseudo file systems are reported as skipped. The visitor's
 * entersFolder is asked before each listing.
 */
#include "tools/fileprobe/tree_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/pseudo_file_systems.h"
#include "tools/fileprobe/host_paths.h"

namespace vorlin::fileprobe {
namespace {

// The reasons handed to the visitor's skipped and unwalkable calls.
constexpr std::string_view kLinkToFolder = "link to a folder, not followed";
constexpr std::string_view kDanglingLink = "dangling link";
constexpr std::string_view kUnusableLink = "link that cannot be resolved";
constexpr std::string_view kFifo = "FIFO";
constexpr std::string_view kSocket = "socket";
constexpr std::string_view kDevice = "device";
constexpr std::string_view kPseudoFileSystem = "kernel pseudo file system, not walked";
constexpr std::string_view kPseudoFileSystemNamed =
    "folder of a kernel pseudo file system, which cannot be walked";

// The deleter for the listing handle, so it is closed on every return from listFolder; closing it
// also closes the descriptor that fdopendir took over.
struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// Reads errno as the failed call left it, so it must run before any other call that can change
// errno.
std::error_code lastError() {
    return {errno, std::generic_category()};
}

// Adds "/" only when the folder does not already end with one: "/" and "etc" give "/etc", and "a"
// and "b" give "a/b".
std::string join(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    path += name;
    return path;
}

// Only reached for entries that are not a folder, a regular file or a link, so anything that is
// neither a FIFO nor a socket is reported as a device.
std::string_view specialKind(mode_t mode) {
    if (S_ISFIFO(mode)) {
        return kFifo;
    }
    if (S_ISSOCK(mode)) {
        return kSocket;
    }
    return kDevice;
}

struct FolderEntry {
    std::string name;
    unsigned char type;  // from the listing; DT_UNKNOWN where the file system does not say
    // std::string compares characters as unsigned bytes, so the sort puts "B" before "a" and ASCII
    // before bytes of 0x80 and above.
    bool operator<(const FolderEntry& other) const { return name < other.name; }
};

// One Walker per argument; its PseudoFolders is shared by the whole recursion below that argument.
class Walker {
  public:
    explicit Walker(TreeWalkVisitor& visitor) : visitor_(visitor) {}

    // `named` is true only for the folder given on the command line; folders found inside it are
    // walked with the default false.
    void walkFolder(const std::string& shown, const std::string& hostPath, bool named = false) {
        if (!visitor_.entersFolder(shown)) {
            return;
        }
        std::vector<FolderEntry> entries;
        if (!listFolder(shown, hostPath, entries, named)) {
            return;
        }
        for (const FolderEntry& entry : entries) {
            visitEntry(join(shown, entry.name), join(hostPath, entry.name), entry.type);
        }
    }

  private:
    // Lists a folder's entries in byte order of their names; false when it was reported instead.
    bool listFolder(const std::string& shown, const std::string& hostPath,
                    std::vector<FolderEntry>& entries, bool named) {
        // O_DIRECTORY makes a non-folder fail, and O_NOFOLLOW makes a link fail, so a folder
        // swapped for a link after listing is reported as failed instead of being entered.
        const int fd = ::open(hostPath.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            visitor_.failed(shown, lastError());
            return false;
        }
        // While fdopendir has failed, the descriptor still belongs to this code and is closed by
        // hand; once it succeeds, the DIR owns it.
        std::unique_ptr<DIR, DirCloser> dir(::fdopendir(fd));
        if (!dir) {
            visitor_.failed(shown, lastError());
            ::close(fd);
            return false;
        }
        struct stat info {};
        struct statfs fileSystem {};
        // Both status calls use the open descriptor, so they describe the folder actually opened,
        // not whatever the path names now.
        if (::fstat(fd, &info) != 0 || ::fstatfs(fd, &fileSystem) != 0) {
            visitor_.failed(shown, lastError());
            return false;
        }
        // A pseudo folder named on the command line counts as unwalkable; one met inside a walk is
        // only skipped.
        if (pseudoFolders_.isPseudoFolder(info) ||
            host::isPseudoFileSystemType(static_cast<unsigned long>(fileSystem.f_type))) {
            if (named) {
                visitor_.unwalkable(shown, kPseudoFileSystemNamed);
            } else {
                visitor_.skipped(shown, kPseudoFileSystem);
            }
            return false;
        }
        for (;;) {
            // readdir returns null both at the end of the listing and on error, so errno is
            // cleared first and a nonzero value afterwards marks an error.
            errno = 0;
            const dirent* entry = ::readdir(dir.get());
            if (entry == nullptr) {
                if (errno != 0) {
                    visitor_.failed(shown, lastError());
                    return false;
                }
                break;
            }
            const std::string_view name = entry->d_name;
            if (name != "." && name != "..") {
                entries.push_back({std::string(name), entry->d_type});
            }
        }
        // Sorting makes the order independent of how the file system happens to list the entries.
        std::sort(entries.begin(), entries.end());
        return true;
    }

    void visitEntry(const std::string& shown, const std::string& hostPath, unsigned char type) {
        // The listing's type spares a status call for the usual entries; the folder is opened
        // without following links, so a folder swapped for a link meanwhile is not entered.
        if (type == DT_DIR) {
            walkFolder(shown, hostPath);
            return;
        }
        if (type == DT_REG) {
            visitor_.file(shown, hostPath);
            return;
        }
        // DT_UNKNOWN, DT_LNK and the special types get here; lstat does not follow links, so a
        // link is seen as a link.
        struct stat info {};
        if (::lstat(hostPath.c_str(), &info) != 0) {
            visitor_.failed(shown, lastError());
            return;
        }
        if (S_ISDIR(info.st_mode)) {
            walkFolder(shown, hostPath);
        } else if (S_ISREG(info.st_mode)) {
            visitor_.file(shown, hostPath);
        } else if (S_ISLNK(info.st_mode)) {
            visitLink(shown, hostPath);
        } else {
            visitor_.skipped(shown, specialKind(info.st_mode));
        }
    }

    // stat follows the link. ENOENT means the target is missing; any other error, such as a link
    // loop, makes the link unusable. A link to a file is passed on under the link's own path.
    void visitLink(const std::string& shown, const std::string& hostPath) {
        struct stat target {};
        if (::stat(hostPath.c_str(), &target) != 0) {
            visitor_.skipped(shown, errno == ENOENT ? kDanglingLink : kUnusableLink);
        } else if (S_ISDIR(target.st_mode)) {
            visitor_.skipped(shown, kLinkToFolder);
        } else if (S_ISREG(target.st_mode)) {
            visitor_.file(shown, hostPath);
        } else {
            visitor_.skipped(shown, specialKind(target.st_mode));
        }
    }

    TreeWalkVisitor& visitor_;
    host::PseudoFolders pseudoFolders_;
};

}  // namespace

// realpath follows links, so a named link to a folder is walked. When stat fails or the path is
// not a folder, the path is passed on as a file and opening it decides whether it can be read.
void walkPath(std::string_view given, TreeWalkVisitor& visitor) {
    const std::string shown(given);
    const ResolvedHostPath resolved = resolveHostPath(given);
    if (resolved.error) {
        visitor.failed(shown, resolved.error);
        return;
    }
    struct stat info {};
    if (::stat(resolved.hostPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        Walker(visitor).walkFolder(shown, resolved.hostPath, true);
        return;
    }
    visitor.file(shown, resolved.hostPath);
}

}  // namespace vorlin::fileprobe
