/*
 * Opens the file system inside a disk image, optionally one partition chosen by an "@N" suffix. It
 * then walks a Windows path inside it with the engine's walker. walkImagePath normalises the path
 * and builds a "c:" path text from it. It lists that text once to tell a file from a folder, then
 * either reports the file or walks the folder depth-first. ImageFolderWalk turns each path text it
 * meets back into a path shown under the image's name.
 */
#include "tools/fileprobe/walking/image_walk.h"

#include <algorithm>
#include <optional>

#include "engine/directory_walk.h"
#include "tools/fileprobe/walking/host_paths.h"

namespace vorlin::fileprobe {
namespace {

// The drive letter of the path texts given to the image's file system; it ignores the letter.
constexpr std::string_view kDrive = "c:";

// Turns what the engine's walk meets inside the image into fileprobe's notes, with paths shown
// as the image followed by the Windows path.
class ImageFolderWalk : public WalkVisitor {
  public:
    ImageFolderWalk(ArgumentWalkVisitor& visitor, std::string shownImage)
        : visitor_(visitor), shownImage_(std::move(shownImage)) {}

    void processPendingEvents() override {}
    bool entersFolder(std::string_view folder) override {
        return visitor_.entersFolder(shown(folder));
    }
    // Every listing error inside the image is reported as a failure; there is no
    // pseudo-file-system case here.
    void folderNotListed(std::string_view folder, std::error_code error) override {
        visitor_.failed(shown(folder), error);
    }
    // Every entry kind is passed on as a file; the entry's kind is not looked at.
    void file(std::string_view path, const DirEntry&) override { visitor_.file(shown(path), path); }

    // "c:\WINDOWS\" is shown as IMAGE\WINDOWS, the root "c:\" as IMAGE.
    std::string shown(std::string_view pathText) const {
        // std::min keeps a text shorter than the drive prefix from throwing.
        std::string_view inside = pathText.substr(std::min(kDrive.size(), pathText.size()));
        if (!inside.empty() && inside.back() == '\\') {
            inside.remove_suffix(1);
        }
        return shownImage_ + std::string(inside);
    }

  private:
    ArgumentWalkVisitor& visitor_;
    std::string shownImage_;
};

}  // namespace

// The whole argument is tried as a path first, and only when it does not resolve is the last "@"
// looked for. For "win98.img@2", "win98.img" is resolved, and its absolute path plus "@2" is split
// into image and partition. If either step fails, the message is the first resolve error.
OpenedImage openImage(std::string_view given, const host::ImageReaderSettings& reader) {
    std::optional<host::ImageLocation> location;
    const ResolvedHostPath resolved = resolveHostPath(given);
    if (!resolved.error) {
        location = host::ImageLocation{resolved.hostPath, std::nullopt};
    } else if (const std::size_t at = given.rfind('@'); at != std::string_view::npos) {
        // "win98.img@2": the image before the suffix, its second partition.
        const ResolvedHostPath image = resolveHostPath(given.substr(0, at));
        if (!image.error) {
            location = host::splitPartitionSuffix(image.hostPath + std::string(given.substr(at)));
        }
    }
    if (!location) {
        return {nullptr, std::string(given) + ": " +
                             (resolved.error ? resolved.error.message() : "not a disk image")};
    }
    // The check runs on the image path left after any partition suffix has been split off.
    if (!host::isImageFile(location->imagePath)) {
        return {nullptr, std::string(given) +
                             ": not a disk image (a regular file or a block "
                             "device)"};
    }
    return {host::openImageDrive(std::move(*location), reader), {}};
}

void walkImagePath(FileSystem& image, std::string_view shownImage, std::string_view windowsPath,
                   ArgumentWalkVisitor& visitor) {
    // "/" becomes "\". Without a drive prefix, a leading "\" is added if it is missing:
    // "WINDOWS\SYSTEM" becomes "\WINDOWS\SYSTEM" and "" becomes "\". "C:\WINDOWS" is left as it
    // is.
    std::string path(windowsPath);
    std::replace(path.begin(), path.end(), '/', '\\');
    if (path.size() < 2 || path[1] != ':') {
        path.insert(0, path.empty() || path.front() != '\\' ? "\\" : "");
    }
    ImageFolderWalk walk(visitor, std::string(shownImage));
    const std::optional<std::string> inside = host::pathInsideImage(path);
    // A path that cannot be placed inside the image is reported as an invalid argument, shown as
    // the image followed by the normalised path.
    if (!inside) {
        visitor.failed(std::string(shownImage) + path,
                       std::make_error_code(std::errc::invalid_argument));
        return;
    }
    const std::string text = std::string(kDrive) + *inside;
    // The path is listed as a folder: not_a_directory means it names a file, which is reported
    // under the text without a trailing backslash. Any other error fails the folder, and success
    // walks it.
    const std::string folderText = text.back() == '\\' ? text : text + '\\';
    const DirListing listing = image.list(folderText);
    if (listing.error == std::errc::not_a_directory) {
        visitor.file(walk.shown(text), text);
    } else if (listing.error) {
        visitor.failed(walk.shown(folderText), listing.error);
    } else {
        WalkFolders(image, folderText,
                    {WalkOrder::depthFirst, HiddenFolders::enter, FolderLinks::passOver}, walk);
    }
}

}  // namespace vorlin::fileprobe
