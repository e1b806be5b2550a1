#pragma once
// The image drive as the rest of the program sees it: which reader program serves it, and the
// drive itself, a FileSystem over one file system inside a disk image (image_file_system.h tells
// how it behaves). The wire protocol and the reader's parts stay behind it; the drive's errors are
// ImageError values (image_drive/protocol/image_errors.h).
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "image_drive/client/image_location.h"
#include "platform/file_system.h"

namespace vorlin::host {

inline constexpr const char* kImageReaderProgram = "vorlin-image-reader";

struct ImageReaderSettings {
    // The reader program; imageReaderBesideProgram() in the product.
    std::string program;
    // Put before the image path; test builds of the reader take fault options here.
    std::vector<std::string> extraArguments;
    std::chrono::milliseconds timeLimit{20000};
    unsigned failuresBeforeGivingUp = 3;
};

// The reader in the running program's own folder (dist/ in the build tree, the .deb's
// program folder when installed).
std::string imageReaderBesideProgram();

// Settings with the reader beside the running program.
ImageReaderSettings defaultImageReaderSettings();

// The drive over the file system inside `image`, its reader started at the first request. Paths
// are drive paths ("x:\folder\file"); the letter is ignored.
std::unique_ptr<FileSystem> openImageDrive(ImageLocation image, ImageReaderSettings settings,
                                           char letter = 'c');

// The path inside the file system ("\folder\file", "\" for the root) of a drive path or of a
// path without a drive; nullopt for a host path ("/...") or a text with a NUL byte. "." and ".."
// are resolved as the host drives resolve them.
std::optional<std::string> pathInsideImage(std::string_view text);

}  // namespace vorlin::host
