/*
 * Finds the reader program next to the running executable and builds image drives. openImageDrive
 * passes the location and settings straight to an ImageFileSystem.
 */
#include "image_drive/client/image_drive.h"

#include <unistd.h>

#include <utility>

#include "image_drive/client/image_file_system.h"

namespace vorlin::host {

std::string imageReaderBesideProgram() {
    std::vector<char> buffer(4096);
    // readlink writes no terminating NUL, so the returned length bounds the name; one byte is kept
    // spare. On failure the bare program name is returned instead.
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0) {
        return kImageReaderProgram;
    }
    std::string program(buffer.data(), static_cast<std::size_t>(length));
    const std::size_t slash = program.rfind('/');
    // Example: "/opt/v/bin/vorlin" gives "/opt/v/bin/vorlin-image-reader". With no slash, rfind
    // gives npos, npos + 1 wraps to 0, and only the bare name is left.
    return program.substr(0, slash + 1) + kImageReaderProgram;
}

ImageReaderSettings defaultImageReaderSettings() {
    ImageReaderSettings settings;
    settings.program = imageReaderBesideProgram();
    return settings;
}

std::unique_ptr<FileSystem> openImageDrive(ImageLocation image, ImageReaderSettings settings,
                                           char letter) {
    return std::make_unique<ImageFileSystem>(std::move(image), std::move(settings), letter);
}

}  // namespace vorlin::host
