#pragma once
// A disk image as a drive: the FileSystem interface over one file system inside an image, read
// through an ImageReaderClient. Paths are drive paths ("x:\folder\file"); the letter is ignored,
// so one ImageFileSystem serves whichever letter leads to it.
//
// - list(): the reader's listing, sorted by name bytes. The root of an image that cannot be
//   opened or holds no usable file system lists with that error (an ImageError).
// - openRead(): a file a listing of this drive named is opened by the address that listing gave
//   (listed_entries.h), never looked up by its path again; any other path by path. The file's
//   data comes through the reader, in requests of at most 1 MiB; a small read
//   (a read window) fetches 256 KiB ahead, so that the next windows cost no round trip. A reader
//   that died since the open is asked again the same way. Fewer bytes than asked before the
//   file's recorded end is a read error (a damaged file), never its end. Folders are refused with
//   is_a_directory. In a raw image or a VHD, where the reader says a file's bytes lie in the image
//   file as they are, they are read from the image file directly (opened read-only), once the
//   places check out: in order, covering the file, inside the image. A file its listing gave
//   places for is opened without asking the reader anything; after a failed read from the image
//   file no listed places are used again (the image changed), and files are opened through the
//   reader.
// - remove() and openAppend(): refused with ImageError::read_only_image; the image is never
//   opened for writing.
// - folderLocation(): "image:<image path>@<partition>" and the folder's path in lower case, so
//   that nesting compares as on the host and never matches a host folder.
// - hostPath(): the image path followed by the Windows path, for showing only.
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "image_drive/client/image_drive.h"
#include "image_drive/client/image_reader_client.h"
#include "image_drive/client/listed_entries.h"
#include "platform/file_system.h"

namespace vorlin::host {

class ImageFileSystem : public FileSystem {
  public:
    explicit ImageFileSystem(std::shared_ptr<ImageReaderClient> reader, char letter = 'c');
    ImageFileSystem(ImageLocation image, ImageReaderSettings settings, char letter = 'c');

    DirListing list(std::string_view folder) override;
    std::optional<std::string> folderLocation(std::string_view folder) override;
    OpenResult openRead(std::string_view path) override;
    AppendResult openAppend(std::string_view path) override;
    std::error_code remove(std::string_view path) override;
    // One drive, the letter given, always ready (an image that cannot be read shows as a root
    // that cannot be listed).
    std::vector<Drive> drives() override;
    std::optional<char> currentDrive() override;
    std::optional<std::string> hostPath(std::string_view path) override;
    bool isDiskImage(char letter) override;

    ImageReaderClient& reader() { return *reader_; }

  private:
    // The image file opened for reading, for files whose bytes lie in it as they are; -1 when
    // it cannot be opened (their bytes then come through the reader).
    int imageFile();
    bool runsCheckOut(const std::vector<image::Run>& runs, std::uint64_t size) const;

    std::shared_ptr<ImageReaderClient> reader_;
    char letter_;
    std::shared_ptr<ListedEntries> listed_ = std::make_shared<ListedEntries>();
    std::shared_ptr<const int> imageFile_;  // closed with the last file that uses it
    std::uint64_t imageSize_ = 0;
    bool imageFileTried_ = false;
    std::mutex imageFileMutex_;
};

}  // namespace vorlin::host
