#pragma once
// Which drive links are disk images, and which partition they pick.
//
// A drive link ("d:" in dosdevices) that leads to a regular file or a block device is a disk
// image. A target that ends in "@N" (N a whole number from 1) picks the Nth partition of the
// image ("win98.img@2" is the second partition, a Windows 98 machine's drive D) when the target
// with the suffix is not itself a file; such a link dangles on the host, so it is recognised by
// its text. A relative target is taken from the link's own folder, as the host does.
#include <optional>
#include <string>

namespace vorlin::host {

struct ImageLocation {
    std::string imagePath;              // host path of the image file or block device
    std::optional<unsigned> partition;  // the "@N" choice, when one was made
    friend bool operator==(const ImageLocation&, const ImageLocation&) = default;
};

// Splits "@N" off a host path when the path is not itself an existing file and the part before
// the suffix is; nullopt when the text has no valid suffix.
std::optional<ImageLocation> splitPartitionSuffix(const std::string& target);

// The image behind a drive link, or nullopt when the link leads to a folder, to nothing, or is
// not a link to an image at all.
std::optional<ImageLocation> imageBehindLink(const std::string& linkPath);

// True for a host path that is a regular file or a block device (after following links).
bool isImageFile(const std::string& path);

}  // namespace vorlin::host
