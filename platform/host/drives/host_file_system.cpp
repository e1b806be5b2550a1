/*
 * Presents host folders and disk-image drives as one set of drive letters. Each path call goes
 * through driveOf, which sends a path starting with a letter and colon to that letter's image
 * drive when its link leads to an image, and every other path to the host folders. Image drives
 * are created lazily by imageDrive and cached in imageDrives_ under imageDrivesMutex_, then kept
 * for the object's lifetime.
 */
#include "platform/host/drives/host_file_system.h"

namespace vorlin {

HostFileSystem::HostFileSystem(std::optional<std::filesystem::path> prefix,
                               host::ImageReaderSettings imageReader,
                               std::function<std::optional<std::string>()> desktopFolder)
    : folders_(std::move(prefix)),
      imageReader_(std::move(imageReader)),
      desktopFolder_(std::move(desktopFolder)) {}

HostFileSystem::~HostFileSystem() = default;

// Without a prefix, driveLink is nullopt and no letter can be an image. A letter whose link does
// not lead to an image is not cached, so it is examined again on every call. openImageDrive runs
// while the mutex is held, so concurrent first uses of different drives wait for each other.
FileSystem* HostFileSystem::imageDrive(char letter) {
    const std::optional<std::string> link = folders_.driveLink(letter);
    if (!link) {
        return nullptr;
    }
    std::lock_guard lock(imageDrivesMutex_);
    if (auto known = imageDrives_.find(letter); known != imageDrives_.end()) {
        return known->second.get();
    }
    std::optional<host::ImageLocation> image = host::imageBehindLink(*link);
    if (!image) {
        return nullptr;
    }
    std::unique_ptr<FileSystem> drive =
        host::openImageDrive(std::move(*image), imageReader_, letter);
    return imageDrives_.emplace(letter, std::move(drive)).first->second.get();
}

FileSystem& HostFileSystem::driveOf(std::string_view path) {
    // For "D:\x", 'D' is folded to 'd' before the lookup. Relative paths, paths without a letter
    // and letters that are not images all go to the host folders.
    if (path.size() >= 2 && path[1] == ':' && isAsciiLetter(path[0])) {
        if (FileSystem* image = imageDrive(foldAsciiLetter(path[0]))) {
            return *image;
        }
    }
    return folders_;
}

DirListing HostFileSystem::list(std::string_view folder) {
    return driveOf(folder).list(folder);
}

OpenResult HostFileSystem::openRead(std::string_view path) {
    return driveOf(path).openRead(path);
}

AppendResult HostFileSystem::openAppend(std::string_view path) {
    return driveOf(path).openAppend(path);
}

std::error_code HostFileSystem::remove(std::string_view path) {
    return driveOf(path).remove(path);
}

std::optional<std::string> HostFileSystem::hostPath(std::string_view path) {
    return driveOf(path).hostPath(path);
}

std::optional<std::string> HostFileSystem::folderLocation(std::string_view folder) {
    return driveOf(folder).folderLocation(folder);
}

std::vector<Drive> HostFileSystem::drives() {
    std::vector<Drive> found = folders_.drives();
    for (Drive& drive : found) {
        // A drive whose link leads to an image file is not ready as a folder, so it is marked
        // ready here when its image drive opens; this call can therefore start a reader process.
        drive.ready = drive.ready || imageDrive(drive.letter) != nullptr;
    }
    return found;
}

std::optional<char> HostFileSystem::currentDrive() {
    return folders_.currentDrive();
}

bool HostFileSystem::isDiskImage(char letter) {
    return imageDrive(foldAsciiLetter(letter)) != nullptr;
}

std::optional<std::string> HostFileSystem::hostDesktopFolder() {
    return desktopFolder_();
}

}  // namespace vorlin
