#pragma once
// The drives that are host folders, the way Wine arranges them. HostFileSystem routes every path
// of a drive here unless the drive is a disk image.
//
// Drives: a prefix folder whose dosdevices folder holds links "c:", "d:", ... to the drives'
// folders; a link whose target is missing is a drive that is not ready. Without a prefix (or
// without its dosdevices folder) there is one drive, C, and its folder is the host root "/".
//
// Names: a component of a path text is first tried as the exact host name (the walk reports exact
// names, so this is the usual case and costs nothing extra); only when that fails is the folder
// listed, and a name equal but for the case of A-Z is taken, the first in byte order if several
// are. The mapping of bytes, backslashes and other odd names is described in path_mapping.h.
//
// Listings: every entry but "." and "..", sorted by name bytes.
// - A real directory has kAttrDirectory. A link to a directory has it too, with the bits of its
//   target (user.DOSATTRIB is read through the link) and DirEntry::link telling where it leads;
//   the walk decides whether to follow it. A dangling link, or a ring of links, is left out; a
//   link whose target exists but cannot be examined is listed with LinkedFolder::error set; a
//   link to a file counts as that file.
// - FIFOs, sockets and devices are listed as files; opening them is refused.
// - kAttrHidden: the name starts with "." or user.DOSATTRIB has bit 2; kAttrSystem: bit 4 of it.
//   user.DOSATTRIB is read for directories only. For files the walk takes normal, hidden and
//   system files alike, so their bits decide nothing, while reading the attribute costs a lookup
//   per file (measured: a listing of 20,000 files took 15 times as long with a warm cache, and
//   a cold cache adds a disk read per file, which readdir's d_type avoids). Files therefore
//   carry only the dot-name bit.
// - Attributes that cannot be read are nullopt.
// - Kernel pseudo file systems (/proc, /sys, /dev, /run, and any folder whose file-system type is
//   one of them) are never listed, and are left out of the listing of the host root, so that a
//   drive whose folder is "/" can be walked.
#include <filesystem>
#include <optional>
#include <string>

#include "platform/file_system.h"
#include "platform/host/files/path_mapping.h"
#include "platform/host/files/pseudo_file_systems.h"

namespace vorlin::host {

class HostFolderDrives : public FileSystem {
  public:
    // `prefix` is the Wine-style prefix folder (see findWinePrefix), or nullopt for none.
    explicit HostFolderDrives(std::optional<std::filesystem::path> prefix);

    DirListing list(std::string_view folder) override;
    OpenResult openRead(std::string_view path) override;
    AppendResult openAppend(std::string_view path) override;
    std::error_code remove(std::string_view path) override;
    // A drive is ready when its link leads to a folder.
    std::vector<Drive> drives() override;
    std::optional<char> currentDrive() override;
    std::optional<std::string> hostPath(std::string_view path) override;
    std::optional<std::string> folderLocation(std::string_view folder) override;

    // The drive link of `letter` (lower case) in the prefix's dosdevices folder; nullopt without
    // a prefix.
    std::optional<std::string> driveLink(char letter) const;

  private:
    // A parsed path with the host folder it starts from ("" for the host root).
    struct Located {
        std::string base;
        ParsedPath parsed;
    };
    std::optional<Located> locate(std::string_view text, std::error_code& error) const;
    std::optional<std::string> driveFolder(char letter) const;

    static std::string exactHostPath(const Located& located);
    // Resolves component by component, taking names that differ in case where the exact name
    // is missing; components past the first one that matches nothing are kept as given.
    // Nullopt, with `error` set, for a drive that the prefix does not have.
    std::optional<std::string> resolveIgnoringCase(const Located& located,
                                                   std::error_code& error) const;
    std::optional<std::string> findNameIgnoringCase(const std::string& folder,
                                                    const PathComponent& component) const;
    // The exact host path when something is there, else the one resolved ignoring case: for the
    // calls that must choose a name before they act (creating a file, showing a path).
    std::optional<std::string> existingOrResolved(const Located& located,
                                                  std::error_code& error) const;
    // Exact name first, else the name in another case, then retry: `attempt` runs on the exact
    // host path and, when `retry` holds for the error it leaves, once more on the path resolved
    // ignoring case (if that differs). A drive the prefix lacks leaves its error in the result.
    template <typename Result, typename Attempt, typename Retry>
    Result exactThenOtherCase(const Located& located, Attempt attempt, Retry retry) const;

    DirListing listHostFolder(const std::string& folder) const;
    // The listing's view of one directory entry; nullopt for an entry that is left out, which
    // is then noted in `leftOut`.
    std::optional<DirEntry> describeEntry(int folderFd, const std::string& folder, const char* name,
                                          unsigned char type,
                                          std::vector<LeftOutEntry>& leftOut) const;
    LinkedFolder describeLinkedFolder(const std::string& linkPath, const struct stat& info) const;

    std::optional<std::string> driveLinks_;  // the dosdevices folder, when there is a prefix
    PseudoFolders pseudoFolders_;
};

}  // namespace vorlin::host
