/*
 * Decides whether a drive link names a disk image and which partition it picks, using stat,
 * realpath and readlink on host paths. imageBehindLink stats the link first: a regular file or
 * block device it leads to is the image itself, named by its resolved path. Only a dangling link
 * has its text read and passed to splitPartitionSuffix, which takes "@N" only when the whole text
 * is not an existing file and the part before the suffix is an image.
 */
#include "image_drive/client/image_location.h"

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <memory>
#include <vector>

namespace vorlin::host {

bool isImageFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && (S_ISREG(info.st_mode) || S_ISBLK(info.st_mode));
}

std::optional<ImageLocation> splitPartitionSuffix(const std::string& target) {
    const std::size_t at = target.rfind('@');
    // An '@' at the start or end leaves no image name or no number, so "@2" and "img@" are
    // refused.
    if (at == std::string::npos || at == 0 || at + 1 == target.size()) {
        return std::nullopt;
    }
    const char* first = target.data() + at + 1;
    const char* last = target.data() + target.size();
    unsigned number = 0;
    const auto [end, error] = std::from_chars(first, last, number);
    // The whole suffix must be digits naming partition 1 or above: "img@2" passes, while "img@0"
    // and "img@2x" do not.
    if (error != std::errc() || end != last || number == 0 || *first == '+') {
        return std::nullopt;
    }
    struct stat info {};
    if (::stat(target.c_str(), &info) == 0) {
        return std::nullopt;  // a file whose name ends in "@N" is that file
    }
    std::string image = target.substr(0, at);
    if (!isImageFile(image)) {
        return std::nullopt;
    }
    return ImageLocation{std::move(image), number};
}

std::optional<ImageLocation> imageBehindLink(const std::string& linkPath) {
    struct stat info {};
    if (::stat(linkPath.c_str(), &info) == 0) {
        if (S_ISREG(info.st_mode) || S_ISBLK(info.st_mode)) {
            // The image's own path, which is what the user knows it by.
            std::unique_ptr<char, decltype(&std::free)> real(::realpath(linkPath.c_str(), nullptr),
                                                             &std::free);
            return ImageLocation{real ? std::string(real.get()) : linkPath, std::nullopt};
        }
        return std::nullopt;
    }
    // A target with "@N" does not exist on the host: read the link's text.
    std::vector<char> text(4096);
    const ssize_t length = ::readlink(linkPath.c_str(), text.data(), text.size());
    // A text that fills the whole buffer may have been cut short, so such a link is refused.
    if (length <= 0 || static_cast<std::size_t>(length) >= text.size()) {
        return std::nullopt;
    }
    std::string target(text.data(), static_cast<std::size_t>(length));
    // A link /home/u/dosdevices/d: with text "win98.img@2" gives /home/u/dosdevices/win98.img@2.
    if (target.front() != '/') {
        const std::size_t slash = linkPath.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : linkPath.substr(0, slash);
        target = folder + '/' + target;
    }
    return splitPartitionSuffix(target);
}

}  // namespace vorlin::host
