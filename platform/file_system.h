#pragma once
// The file system as the engine sees it: Windows 9x path texts ("c:\windows\user.dat") over the
// drives of a Wine-style prefix. A path that starts with "/" is a host path (the program folder
// lies outside every drive); backslashes in it separate components as in a drive path.
//
// Path texts are byte strings: each byte is one character, as in the ANSI code page. A host name
// that holds a backslash shows it as U+F05C (UTF-8 bytes EF 81 9C), Wine's mapping for characters
// that Windows forbids in names, so that a listed path can always be opened and deleted again.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace vorlin {

// Windows file attribute bits, as the directory listing reports them.
inline constexpr unsigned kAttrReadOnly = 1;
inline constexpr unsigned kAttrHidden = 2;
inline constexpr unsigned kAttrSystem = 4;
inline constexpr unsigned kAttrVolumeLabel = 8;  // FAT: the disk's label, never listed
inline constexpr unsigned kAttrDirectory = 16;

// A folder's identity on the host (device and inode): the same folder reached by two paths, one
// of them through a link, has one identity.
struct FolderIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const FolderIdentity&, const FolderIdentity&) = default;
    friend auto operator<=>(const FolderIdentity&, const FolderIdentity&) = default;
};

// Where a link to a folder leads.
struct LinkedFolder {
    FolderIdentity identity;
    // The target's real location: an absolute "/"-separated path free of links, so that one
    // folder lies inside another exactly when its location starts with the other's and a "/".
    std::string location;
    // False on a network, FUSE or kernel pseudo file system, which a walk of local drives skips.
    bool local = true;
    // Set when the target exists but cannot be examined; the other fields are then empty.
    std::error_code error;
};

// What an entry that is not a folder holds: a regular file, or a special file that reading
// could block on or that holds no data.
enum class EntryKind : std::uint8_t { regular, fifo, socket, device };

struct DirEntry {
    std::string name;  // the name as a path component, never "." or ".."
    // Attribute bits; nullopt when they could not be read (the walk then treats it as a folder).
    // For a link to a folder they are the target's, with the directory bit.
    std::optional<unsigned> attributes;
    // Present when the entry is a link to a folder.
    std::optional<LinkedFolder> link;
    // For an entry that is not a folder (for a link, its target's kind). Special files are
    // listed like files; opening one is refused.
    EntryKind kind = EntryKind::regular;
};

// An entry that a listing leaves out, for walks that report what they pass over.
struct LeftOutEntry {
    std::string name;
    // no_such_file_or_directory: a dangling link; not_supported: a folder of a kernel pseudo
    // file system; anything else: a link whose target cannot be found for that reason.
    std::error_code why;
};

struct DirListing {
    std::vector<DirEntry> entries;  // sorted by name bytes, so that walks are reproducible
    std::error_code error;          // set when the folder could not be listed; entries are empty
    // The listed folder's identity, when the file system knows one.
    std::optional<FolderIdentity> identity;
    std::vector<LeftOutEntry> leftOut;  // sorted by name bytes
};

// True when `location` names `folder` or a folder inside it (see LinkedFolder::location).
inline bool locationWithin(std::string_view location, std::string_view folder) {
    if (folder == "/") {
        return !location.empty() && location.front() == '/';
    }
    return location.substr(0, folder.size()) == folder &&
           (location.size() == folder.size() || location[folder.size()] == '/');
}

struct ReadResult {
    std::size_t bytes = 0;  // bytes placed at the front of the buffer
    std::error_code error;  // set when the read failed; bytes then counts what arrived before
};

class ReadableFile {
  public:
    virtual ~ReadableFile() = default;
    // Reads up to buffer.size() bytes starting at the 1-based byte position `position`.
    virtual ReadResult read(std::uint64_t position, std::span<char> buffer) = 0;
    virtual std::uint64_t size() const = 0;  // size when opened
};

struct OpenResult {
    std::unique_ptr<ReadableFile> file;  // null when the open failed
    std::error_code error;
};

class AppendableFile {
  public:
    virtual ~AppendableFile() = default;
    virtual std::error_code write(std::string_view bytes) = 0;
    // Cuts the file back to the length it had when it was opened (to undo a partial append).
    virtual std::error_code restoreOriginalLength() = 0;
    virtual std::error_code close() = 0;
};

struct AppendResult {
    std::unique_ptr<AppendableFile> file;
    std::error_code error;
};

struct Drive {
    char letter;  // lower case
    bool ready;   // the drive's folder exists
};

// Drive letters, and names where case does not count, compare with A-Z folded to a-z; every
// other byte stands for itself.
constexpr bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
constexpr char foldAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

class FileSystem {
  public:
    virtual ~FileSystem() = default;

    // Lists the folder named by `folder` (a path ending in a backslash), following links on the
    // way. A link to a folder is listed with its target (DirEntry::link); a dangling link is left
    // out; a link to a file counts as that file.
    virtual DirListing list(std::string_view folder) = 0;

    // The real location of a folder (see LinkedFolder::location), or nullopt when it cannot be
    // found; the walk uses it to tell links that stay inside a drive from links that leave it.
    virtual std::optional<std::string> folderLocation(std::string_view folder) = 0;

    // Opens a regular file for reading raw bytes. FIFOs, sockets and devices are refused
    // (std::errc::not_supported) without blocking; a missing path gives no_such_file_or_directory.
    virtual OpenResult openRead(std::string_view path) = 0;

    // Opens a file for appending, creating it when missing; never truncates it.
    virtual AppendResult openAppend(std::string_view path) = 0;

    virtual std::error_code remove(std::string_view path) = 0;

    // The drives of the prefix, in letter order.
    virtual std::vector<Drive> drives() = 0;

    // The drive whose folder holds the working directory, if any.
    virtual std::optional<char> currentDrive() = 0;

    // The host path a path text resolves to, or nullopt; for showing and launching only.
    virtual std::optional<std::string> hostPath(std::string_view path) = 0;

    // True when the drive is a disk image, which is only read (nothing can be written there).
    virtual bool isDiskImage(char letter) {
        (void)letter;
        return false;
    }

    // The host user's desktop folder as a host path text ("/home/ann/Desktop"), for a report
    // that cannot go onto drive C; nullopt when there is none to name.
    virtual std::optional<std::string> hostDesktopFolder() { return std::nullopt; }
};

}  // namespace vorlin
