#pragma once
// The host's files as Windows drives, the way Wine arranges them: the router from a drive letter
// to the drive that serves it.
//
// Drives whose link leads to a folder are host folders (host_folder_drives.h tells how their
// names, listings and attributes map).
//
// Disk images: a drive link that leads to a regular file or a block device (image_location.h)
// is an image drive (image_drive/client/image_drive.h), with a reader process of its own started
// at the drive's first use. Every call on a path of that drive goes there; remove() is refused with
// ImageError::read_only_image and the image is never opened for writing.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "image_drive/client/image_drive.h"
#include "platform/file_system.h"
#include "platform/host/drives/host_folder_drives.h"
#include "platform/host/drives/wine_prefix.h"

namespace vorlin {

class HostFileSystem : public FileSystem {
  public:
    // `prefix` is the Wine-style prefix folder (see host::findWinePrefix), or nullopt for none;
    // `desktopFolder` finds the host's desktop when a report asks for it.
    explicit HostFileSystem(
        std::optional<std::filesystem::path> prefix,
        host::ImageReaderSettings imageReader = host::defaultImageReaderSettings(),
        std::function<std::optional<std::string>()> desktopFolder = host::findHostDesktopFolder);
    ~HostFileSystem() override;

    DirListing list(std::string_view folder) override;
    OpenResult openRead(std::string_view path) override;
    AppendResult openAppend(std::string_view path) override;
    std::error_code remove(std::string_view path) override;
    std::vector<Drive> drives() override;
    std::optional<char> currentDrive() override;
    std::optional<std::string> hostPath(std::string_view path) override;
    std::optional<std::string> folderLocation(std::string_view folder) override;
    bool isDiskImage(char letter) override;
    std::optional<std::string> hostDesktopFolder() override;

  private:
    // The image drive behind `letter` (lower case), created at its first use; null for other
    // drives.
    FileSystem* imageDrive(char letter);
    // The drive that serves a path text: its image drive, else the host folders.
    FileSystem& driveOf(std::string_view path);

    host::HostFolderDrives folders_;
    host::ImageReaderSettings imageReader_;
    std::function<std::optional<std::string>()> desktopFolder_;
    std::mutex imageDrivesMutex_;
    std::map<char, std::unique_ptr<FileSystem>> imageDrives_;
};

}  // namespace vorlin
