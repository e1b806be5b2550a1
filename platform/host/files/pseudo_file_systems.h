#pragma once
// Folders that a walk must never enter: kernel interfaces whose "files" are not files (reading
// some of them blocks or has effects) and whose trees are endless or change while walked. They
// are known by their file-system type, and also by their usual mount points below the host root,
// because /dev and /run are ordinary tmpfs by type.
#include <sys/stat.h>

#include <string_view>
#include <vector>

namespace vorlin::host {

bool isPseudoFileSystemType(unsigned long type);

// Network file systems and FUSE: a walk of the local drives does not follow links onto them.
bool isRemoteFileSystemType(unsigned long type);

class PseudoFolders {
  public:
    PseudoFolders();  // notes the identities of "/" and of its pseudo folders

    // True for a name below the host root that the walk leaves out.
    static bool isPseudoRootName(std::string_view name);

    bool isHostRoot(const struct stat& folder) const;
    // True for a folder that is one of the pseudo folders, whatever path led to it.
    bool isPseudoFolder(const struct stat& folder) const;

  private:
    struct Identity {
        dev_t device;
        ino_t inode;
    };
    static bool same(const Identity& identity, const struct stat& folder);

    Identity root_{};
    bool haveRoot_ = false;
    std::vector<Identity> pseudo_;
};

}  // namespace vorlin::host
