/*
 * Maps path texts of host-folder drives to host paths and carries out listing, opening, appending,
 * removal and location lookups on them. locate parses the text and picks the drive's base folder.
 * exactThenOtherCase first acts on the exact host path and, after a suitable error, acts again on
 * a path resolved ignoring letter case. listHostFolder reads one directory through a descriptor
 * and turns each entry into a DirEntry via describeEntry and describeLinkedFolder. The only state
 * is driveLinks_, fixed by the constructor, plus pseudoFolders_.
 */
#include "platform/host/drives/host_folder_drives.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>

#include "platform/host/files/dos_attributes.h"
#include "platform/host/files/host_files.h"

namespace vorlin::host {
namespace {

constexpr const char* kDriveLinksFolder = "dosdevices";
constexpr char kNoPrefixDrive = 'c';

// Reads errno, so it must be called before any other call can overwrite it.
std::error_code lastError() {
    return {errno, std::generic_category()};
}

// closedir also closes a descriptor handed over by fdopendir, which is why listHostFolder closes
// the descriptor itself only when fdopendir fails.
struct CloseDir {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, CloseDir>;

// Errors after which a name that differs in letter case may still be found.
bool mayDifferInCase(const std::error_code& error) {
    // Other errors, such as a denied permission, are returned as they are, since a name in another
    // case would fail the same way.
    return error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory;
}

// Avoids a double slash: ("/", "etc") gives "/etc", and ("", "etc") gives "/etc" too. An empty
// name leaves a trailing slash, so ("", "") gives "/", which currentDrive relies on.
std::string joinHost(const std::string& folder, std::string_view name) {
    std::string path = folder == "/" ? std::string() : folder;
    path += '/';
    path += name;
    return path;
}

// realpath with a null buffer allocates the result, which is released through free. A missing
// component yields nullopt with errno set.
std::optional<std::string> canonical(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                         &std::free);
    if (!resolved) {
        return std::nullopt;
    }
    return std::string(resolved.get());
}

// Compares whole components: "/mnt/data" is not within "/mnt/d", because the byte after the
// matched prefix is 'a' and not '/'.
bool isWithin(const std::string& path, const std::string& folder) {
    if (folder == "/") {
        return true;
    }
    return path.compare(0, folder.size(), folder) == 0 &&
           (path.size() == folder.size() || path[folder.size()] == '/');
}

// stat follows links, so a link to a directory counts as a directory.
bool isDirectory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

unsigned dotNameBits(std::string_view name) {
    return !name.empty() && name.front() == '.' ? kAttrHidden : 0;
}

// Identifies a folder by its device and inode numbers, which stay the same whichever path leads to
// it.
FolderIdentity identityOf(const struct stat& info) {
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// Errors after which a link counts as dangling: its target is missing or is a ring of links.
bool leadsNowhere(int error) {
    return error == ENOENT || error == ENOTDIR || error == ELOOP;
}

// Called only for targets that are not directories; anything that is not a FIFO, socket or device
// counts as a regular file.
EntryKind kindOf(mode_t mode) {
    return S_ISFIFO(mode)                   ? EntryKind::fifo
           : S_ISSOCK(mode)                 ? EntryKind::socket
           : S_ISCHR(mode) || S_ISBLK(mode) ? EntryKind::device
                                            : EntryKind::regular;
}

// describeEntry replaces DT_UNKNOWN before this runs, so only types that readdir reports arrive
// here.
EntryKind kindOfListed(unsigned char type) {
    return type == DT_FIFO                    ? EntryKind::fifo
           : type == DT_SOCK                  ? EntryKind::socket
           : type == DT_CHR || type == DT_BLK ? EntryKind::device
                                              : EntryKind::regular;
}

// Where each kind of result keeps its error, for exactThenOtherCase.
std::error_code& errorOf(DirListing& listing) {
    // These overloads let exactThenOtherCase reach the error of any result type, both to test it
    // and to let resolveIgnoringCase overwrite it.
    return listing.error;
}
std::error_code& errorOf(OpenResult& result) {
    return result.error;
}
std::error_code& errorOf(std::error_code& error) {
    return error;
}
// A folder's canonical location, or the error that kept it from being found.
struct FolderLocation {
    std::optional<std::string> path;
    std::error_code error;
};
std::error_code& errorOf(FolderLocation& location) {
    return location.error;
}

// Used by folderLocation, which retries after any error at all.
bool anyError(const std::error_code& error) {
    return static_cast<bool>(error);
}

}  // namespace

// What a link to a folder leads to; `info` is the target's stat.
LinkedFolder HostFolderDrives::describeLinkedFolder(const std::string& linkPath,
                                                    const struct stat& info) const {
    // realpath and statfs both follow the link. If either fails, only error is set, so identity
    // and location stay empty.
    LinkedFolder target;
    struct statfs fileSystem {};
    std::optional<std::string> location = canonical(linkPath);
    if (!location || ::statfs(linkPath.c_str(), &fileSystem) != 0) {
        target.error = lastError();
        return target;
    }
    const unsigned long type = static_cast<unsigned long>(fileSystem.f_type);
    target.identity = identityOf(info);
    target.location = std::move(*location);
    // A target on a pseudo or remote file system, or one that is a pseudo folder, is not local,
    // and describeEntry then does not read its DOS attributes.
    target.local = !pseudoFolders_.isPseudoFolder(info) && !host::isPseudoFileSystemType(type) &&
                   !host::isRemoteFileSystemType(type);
    return target;
}

std::optional<DirEntry> HostFolderDrives::describeEntry(int folderFd, const std::string& folder,
                                                        const char* name, unsigned char type,
                                                        std::vector<LeftOutEntry>& leftOut) const {
    // Attributes and kind start as nullopt and stay so when the entry cannot be examined.
    DirEntry entry{host::textFromHostName(name), std::nullopt, std::nullopt};
    const unsigned nameBits = dotNameBits(name);
    struct stat info {};
    // Some file systems leave d_type unknown. In that case the entry is examined without following
    // links, and any type not listed here is treated as DT_CHR, which kindOfListed counts as a
    // device.
    if (type == DT_UNKNOWN) {
        if (::fstatat(folderFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            return entry;
        }
        type = S_ISLNK(info.st_mode)    ? DT_LNK
               : S_ISDIR(info.st_mode)  ? DT_DIR
               : S_ISREG(info.st_mode)  ? DT_REG
               : S_ISFIFO(info.st_mode) ? DT_FIFO
               : S_ISSOCK(info.st_mode) ? DT_SOCK
                                        : DT_CHR;
    }
    if (type == DT_LNK) {
        // A flags value of 0 makes fstatat follow the link to its target.
        if (::fstatat(folderFd, name, &info, 0) != 0) {
            // ENOENT, ENOTDIR and ELOOP mean the link leads nowhere, so the entry is left out of
            // the listing. Other errors, such as EACCES, keep the entry, with the error recorded
            // on its link.
            if (leadsNowhere(errno)) {
                leftOut.push_back({std::move(entry.name), lastError()});
                return std::nullopt;
            }
            entry.link = LinkedFolder{{}, {}, false, lastError()};
            return entry;
        }
        // A link to a file takes the target's kind, while the hidden bit still comes from the
        // link's own name.
        if (!S_ISDIR(info.st_mode)) {
            entry.attributes = nameBits;
            entry.kind = kindOf(info.st_mode);
            return entry;
        }
        const std::string linkPath = joinHost(folder, name);
        entry.link = describeLinkedFolder(linkPath, info);
        if (entry.link->error || !entry.link->local) {
            entry.attributes = kAttrDirectory | nameBits;  // not entered, so its bits do not matter
            return entry;
        }
        // Only the hidden and system bits are taken from user.DOSATTRIB. When it cannot be read,
        // attributes stay nullopt and even the directory bit is absent.
        const host::DosAttributeReading dos =
            host::readDosAttributes(linkPath, /*followLink=*/true);
        if (dos.readable) {
            entry.attributes = kAttrDirectory | nameBits | (dos.bits & (kAttrHidden | kAttrSystem));
        }
        return entry;
    }
    if (type == DT_DIR) {
        const host::DosAttributeReading dos =
            host::readDosAttributes(joinHost(folder, name), /*followLink=*/false);
        if (dos.readable) {
            entry.attributes = kAttrDirectory | nameBits | (dos.bits & (kAttrHidden | kAttrSystem));
        }
        return entry;
    }
    // Files take their kind from d_type without a stat of their own.
    entry.attributes = nameBits;
    entry.kind = kindOfListed(type);
    return entry;
}

HostFolderDrives::HostFolderDrives(std::optional<std::filesystem::path> prefix) {
    if (prefix) {
        const std::string links = (*prefix / kDriveLinksFolder).string();
        // A prefix without a dosdevices directory behaves as no prefix at all: a single drive C at
        // the host root.
        if (isDirectory(links)) {
            driveLinks_ = links;
        }
    }
}

std::optional<std::string> HostFolderDrives::driveLink(char letter) const {
    if (!driveLinks_) {
        return std::nullopt;
    }
    // Neither checks nor folds the letter. For 'd' and links "/p/dosdevices" it gives
    // "/p/dosdevices/d:", whether or not that link exists.
    return *driveLinks_ + '/' + letter + ':';
}

std::optional<std::string> HostFolderDrives::driveFolder(char letter) const {
    if (!driveLinks_) {
        // An empty folder means the components are joined straight onto the host root.
        return letter == kNoPrefixDrive ? std::optional<std::string>("") : std::nullopt;
    }
    return driveLink(letter);
}

// A text that does not parse gives invalid_argument, and a letter without a drive folder gives
// no_such_device. A text without a drive letter keeps an empty base, so it starts at the host
// root.
std::optional<HostFolderDrives::Located> HostFolderDrives::locate(std::string_view text,
                                                                  std::error_code& error) const {
    std::optional<host::ParsedPath> parsed = host::parsePathText(text);
    if (!parsed) {
        error = std::make_error_code(std::errc::invalid_argument);
        return std::nullopt;
    }
    std::string base;
    if (parsed->drive) {
        std::optional<std::string> folder = driveFolder(*parsed->drive);
        if (!folder) {
            error = std::make_error_code(std::errc::no_such_device);
            return std::nullopt;
        }
        base = std::move(*folder);
    }
    return Located{std::move(base), std::move(*parsed)};
}

// Base "/p/dosdevices/c:" with components "Windows" and "x" gives "/p/dosdevices/c:/Windows/x". An
// empty base with no components gives "/".
std::string HostFolderDrives::exactHostPath(const Located& located) {
    std::string path = located.base;
    for (const host::PathComponent& component : located.parsed.components) {
        path += '/';
        path += component.hostName;
    }
    return path.empty() ? "/" : path;
}

// Reads the whole folder, so readdir's order does not matter. An exact text match returns at once;
// otherwise the smallest host name equal but for ASCII case wins, so "Foo" is taken over "foo".
// Returns nullopt when the folder cannot be opened.
std::optional<std::string> HostFolderDrives::findNameIgnoringCase(
    const std::string& folder, const host::PathComponent& component) const {
    DirHandle dir(::opendir(folder.c_str()));
    if (!dir) {
        return std::nullopt;
    }
    std::optional<std::string> best;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        const std::string text = host::textFromHostName(name);
        if (text == component.text) {
            return std::string(name);  // a host name that holds U+F05C itself
        }
        if (host::equalIgnoringAsciiCase(text, component.text) && (!best || name < *best)) {
            best = std::string(name);
        }
    }
    return best;
}

std::optional<std::string> HostFolderDrives::resolveIgnoringCase(const Located& located,
                                                                 std::error_code& error) const {
    struct stat info {};
    // lstat does not follow the drive link, so a dangling link still counts as a drive here, and
    // only a missing link is no_such_device.
    if (!located.base.empty() && ::lstat(located.base.c_str(), &info) != 0) {
        error = std::make_error_code(std::errc::no_such_device);  // no such drive
        return std::nullopt;
    }
    std::string path = located.base;
    const auto& components = located.parsed.components;
    std::size_t i = 0;
    for (; i < components.size(); ++i) {
        std::string candidate = path + '/' + components[i].hostName;
        if (::lstat(candidate.c_str(), &info) == 0) {
            path = std::move(candidate);
            continue;
        }
        // Only a missing name warrants a search. Errors such as ENOTDIR or EACCES end the walk and
        // keep the remaining components as given.
        if (errno != ENOENT) {
            break;
        }
        // An empty path stands for the host root, which must be listed as "/".
        std::optional<std::string> match =
            findNameIgnoringCase(path.empty() ? "/" : path, components[i]);
        if (!match) {
            break;
        }
        path += '/' + *match;
    }
    // For "c:\WINDOWS\New" with "windows" present and "New" missing, the result is
    // ".../windows/New", so a file created there goes into the existing folder.
    for (; i < components.size(); ++i) {
        path += '/' + components[i].hostName;
    }
    return path.empty() ? "/" : path;
}

std::optional<std::string> HostFolderDrives::existingOrResolved(const Located& located,
                                                                std::error_code& error) const {
    std::string exact = exactHostPath(located);
    struct stat info {};
    // lstat, so a dangling link at the exact path also counts as something being there.
    if (::lstat(exact.c_str(), &info) == 0) {
        return exact;
    }
    return resolveIgnoringCase(located, error);
}

template <typename Result, typename Attempt, typename Retry>
Result HostFolderDrives::exactThenOtherCase(const Located& located, Attempt attempt,
                                            Retry retry) const {
    const std::string exact = exactHostPath(located);
    Result result = attempt(exact);
    std::error_code& error = errorOf(result);
    // resolveIgnoringCase writes into the result's error only when the drive is missing; the exact
    // attempt's result is then returned carrying that error. If the resolved path equals the exact
    // path, no second attempt runs and the first result stands.
    if (retry(error)) {
        const std::optional<std::string> resolved = resolveIgnoringCase(located, error);
        if (resolved && *resolved != exact) {
            result = attempt(*resolved);
        }
    }
    return result;
}

DirListing HostFolderDrives::listHostFolder(const std::string& folder) const {
    DirListing listing;
    // Opens the descriptor first, so the fstat, fstatfs and per-entry fstatat calls all refer to
    // the very directory that is being read.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        listing.error = lastError();
        return listing;
    }
    DirHandle dir(::fdopendir(fd));
    if (!dir) {
        listing.error = lastError();
        ::close(fd);
        return listing;
    }
    struct stat info {};
    struct statfs fileSystem {};
    if (::fstat(fd, &info) != 0 || ::fstatfs(fd, &fileSystem) != 0) {
        listing.error = lastError();
        return listing;
    }
    // Pseudo folders and folders on pseudo file systems are refused as a whole with not_supported
    // and get no identity.
    if (pseudoFolders_.isPseudoFolder(info) ||
        host::isPseudoFileSystemType(static_cast<unsigned long>(fileSystem.f_type))) {
        listing.error = std::make_error_code(std::errc::not_supported);
        return listing;
    }
    listing.identity = identityOf(info);
    // At the host root only, names that belong to pseudo file systems are left out with
    // not_supported, so a drive on "/" can be walked.
    const bool atHostRoot = pseudoFolders_.isHostRoot(info);
    for (;;) {
        // readdir returns null both at the end and on an error, and only errno, cleared
        // beforehand, tells the two apart.
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (entry == nullptr) {
            if (errno != 0) {
                listing.error = lastError();
                // A failed read returns no partial entries, only the error.
                listing.entries.clear();
                listing.leftOut.clear();
                return listing;
            }
            break;
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        if (atHostRoot && host::PseudoFolders::isPseudoRootName(name)) {
            listing.leftOut.push_back(
                {host::textFromHostName(name), std::make_error_code(std::errc::not_supported)});
            continue;
        }
        if (std::optional<DirEntry> described =
                describeEntry(fd, folder, entry->d_name, entry->d_type, listing.leftOut)) {
            listing.entries.push_back(std::move(*described));
        }
    }
    // Both lists are sorted by name, so their order does not depend on readdir's order.
    std::sort(listing.entries.begin(), listing.entries.end(),
              [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    std::sort(listing.leftOut.begin(), listing.leftOut.end(),
              [](const LeftOutEntry& a, const LeftOutEntry& b) { return a.name < b.name; });
    return listing;
}

DirListing HostFolderDrives::list(std::string_view folder) {
    std::error_code error;
    std::optional<Located> located = locate(folder, error);
    if (!located) {
        return {{}, error, std::nullopt, {}};
    }
    // A listing is retried in another case only after ENOENT or ENOTDIR.
    return exactThenOtherCase<DirListing>(
        *located, [this](const std::string& host) { return listHostFolder(host); },
        mayDifferInCase);
}

std::optional<std::string> HostFolderDrives::folderLocation(std::string_view folder) {
    std::error_code error;
    std::optional<Located> located = locate(folder, error);
    if (!located) {
        return std::nullopt;
    }
    const FolderLocation location = exactThenOtherCase<FolderLocation>(
        *located,
        [](const std::string& host) {
            std::optional<std::string> path = canonical(host);
            if (path) {
                return FolderLocation{std::move(path), {}};
            }
            return FolderLocation{std::nullopt,
                                  errno != 0
                                      ? lastError()
                                      : std::make_error_code(std::errc::no_such_file_or_directory)};
        },
        anyError);
    // A path that resolves to a file instead of a folder gives nullopt, and so does any failure,
    // whose error is dropped here.
    if (!location.path || !isDirectory(*location.path)) {
        return std::nullopt;
    }
    return location.path;
}

OpenResult HostFolderDrives::openRead(std::string_view path) {
    std::error_code error;
    std::optional<Located> located = locate(path, error);
    if (!located) {
        return {nullptr, error};
    }
    return exactThenOtherCase<OpenResult>(
        *located, [](const std::string& host) { return openHostFileForRead(host); },
        mayDifferInCase);
}

AppendResult HostFolderDrives::openAppend(std::string_view path) {
    std::error_code error;
    std::optional<Located> located = locate(path, error);
    if (!located) {
        return {nullptr, error};
    }
    // Resolve before opening: creating the exact name would miss a file that differs in case.
    std::optional<std::string> target = existingOrResolved(*located, error);
    if (!target) {
        return {nullptr, error};
    }
    return openHostFileForAppend(*target);
}

std::error_code HostFolderDrives::remove(std::string_view path) {
    std::error_code error;
    std::optional<Located> located = locate(path, error);
    if (!located) {
        return error;
    }
    return exactThenOtherCase<std::error_code>(
        *located,
        [](const std::string& host) {
            // unlink does not remove directories, so a folder yields an error and not a removal.
            return ::unlink(host.c_str()) == 0 ? std::error_code() : lastError();
        },
        mayDifferInCase);
}

std::vector<Drive> HostFolderDrives::drives() {
    if (!driveLinks_) {
        // Without a prefix, C is the only drive and is always ready.
        return {Drive{kNoPrefixDrive, true}};
    }
    std::vector<Drive> found;
    for (char letter = 'a'; letter <= 'z'; ++letter) {
        const std::string link = *driveLink(letter);
        struct stat info {};
        // lstat does not follow the link, so a dangling link still lists its drive, marked not
        // ready because isDirectory fails.
        if (::lstat(link.c_str(), &info) == 0) {
            found.push_back({letter, isDirectory(link)});
        }
    }
    return found;
}

std::optional<char> HostFolderDrives::currentDrive() {
    // getcwd with a null buffer allocates the result, which is released through free.
    std::unique_ptr<char, decltype(&std::free)> workingFolder(::getcwd(nullptr, 0), &std::free);
    if (!workingFolder) {
        return std::nullopt;
    }
    const std::optional<std::string> here = canonical(workingFolder.get());
    if (!here) {
        return std::nullopt;
    }
    // Drive folders may nest (a drive for "/" holds all others): the innermost one wins. A drive
    // that is a disk image has no folder to stand in.
    std::optional<char> best;
    std::size_t bestLength = 0;
    for (const Drive& drive : drives()) {
        // joinHost(link, "") appends a slash, so realpath resolves through the link, and an image
        // file's link fails with ENOTDIR and is skipped. For the no-prefix drive, "" becomes "/".
        // Example: with the working folder at "/home/u/x", C on "/" and D on "/home/u", both
        // contain it and D wins by length.
        std::optional<std::string> folder = canonical(joinHost(*driveFolder(drive.letter), ""));
        if (drive.ready && folder && isWithin(*here, *folder) &&
            (!best || folder->size() > bestLength)) {
            best = drive.letter;
            bestLength = folder->size();
        }
    }
    return best;
}

std::optional<std::string> HostFolderDrives::hostPath(std::string_view path) {
    std::error_code error;
    std::optional<Located> located = locate(path, error);
    if (!located) {
        return std::nullopt;
    }
    std::optional<std::string> resolved = existingOrResolved(*located, error);
    if (!resolved) {
        return std::nullopt;
    }
    // Show the drive's real folder rather than its link in dosdevices.
    if (!located->base.empty()) {
        if (std::optional<std::string> folder = canonical(located->base)) {
            const std::string rest = resolved->substr(located->base.size());
            *resolved = *folder == "/" ? (rest.empty() ? "/" : rest) : *folder + rest;
        }
    }
    return resolved;
}

}  // namespace vorlin::host
