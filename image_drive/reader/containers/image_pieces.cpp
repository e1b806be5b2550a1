/*
 * Opens a disk image in two steps. openImageFiles opens the image's own file by name; when its
 * signature names a container, that file goes to the container code, and otherwise libtsk names
 * the pieces of a raw image and each is opened by name. openImage then builds the image over those
 * descriptors without opening anything: a raw image's descriptors move into a PieceImage that
 * libtsk reads through readPieces and frees through closePieces. openImagePieces runs both steps
 * at once.
 */
#include "image_drive/reader/containers/image_pieces.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace vorlin::image {
namespace {

// One open piece of a raw image; openImage gives each piece a start equal to the sum of the sizes
// before it.
struct Piece {
    int fd = -1;
    TSK_OFF_T start = 0;  // where it begins in the whole image
    TSK_OFF_T size = 0;
};

// libtsk's image structure must come first: libtsk hands back a pointer to it.
struct PieceImage {
    TSK_IMG_INFO info{};
    std::vector<Piece> pieces;
    // Each failed read is noted here; DiskImage::failures points at it, so it lives exactly as
    // long as the image.
    ImageReadFailures failures;
};

// Reads across pieces. A piece that ends before its recorded size (cut short since it was
// opened) is an error, never the end of the image.
ssize_t readPieces(TSK_IMG_INFO* info, TSK_OFF_T offset, char* buffer, size_t length) {
    auto* image = reinterpret_cast<PieceImage*>(info);
    const std::vector<Piece>& pieces = image->pieces;
    // Finds the first piece that starts after `offset`; the one before it holds `offset`. With
    // starts 0 and 100, offset 150 gives the end, and stepping back gives the second piece at 50
    // into it.
    auto piece = std::upper_bound(pieces.begin(), pieces.end(), offset,
                                  [](TSK_OFF_T at, const Piece& p) { return at < p.start; });
    // With no pieces, or a negative offset, upper_bound returns begin, so no piece holds the
    // offset.
    if (offset < 0 || piece == pieces.begin()) {
        image->failures.note("a read before the start", offset);
        return -1;
    }
    --piece;
    size_t done = 0;
    // A read that runs past the last piece stops there and returns the bytes it got; one that
    // starts at or past the image's end returns 0.
    while (done < length && piece != pieces.end()) {
        const TSK_OFF_T at = offset + static_cast<TSK_OFF_T>(done);
        const TSK_OFF_T inPiece = at - piece->start;
        // An offset at or past this piece's size moves on to the next piece; this also skips
        // pieces of size 0.
        if (inPiece >= piece->size) {
            ++piece;
            continue;
        }
        // Capped at the rest of the piece, so one pread never runs into the next file.
        const size_t want = static_cast<size_t>(
            std::min<TSK_OFF_T>(static_cast<TSK_OFF_T>(length - done), piece->size - inPiece));
        const ssize_t got = ::pread(piece->fd, buffer + done, want, inPiece);
        // An interrupted pread is retried at the same place, since `done` has not moved.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            image->failures.note(std::strerror(errno), at);
            return -1;
        }
        if (got == 0) {
            image->failures.note("the image file ended early", at);
            return -1;
        }
        done += static_cast<size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

void closePieces(TSK_IMG_INFO* info) {
    auto* image = reinterpret_cast<PieceImage*>(info);
    for (const Piece& piece : image->pieces) {
        ::close(piece.fd);
    }
    delete image;
}

void describePieces(TSK_IMG_INFO* info, FILE* out) {
    const auto* image = reinterpret_cast<PieceImage*>(info);
    std::fprintf(out, "raw image in %zu piece(s)\n", image->pieces.size());
}

// Appends libtsk's last error text, with newlines turned into spaces, then resets it so a later
// message does not repeat it.
std::string withLibraryDetail(std::string what) {
    if (const char* detail = tsk_error_get(); detail != nullptr && *detail != '\0') {
        what += ": ";
        what += detail;
        std::replace(what.begin(), what.end(), '\n', ' ');
    }
    tsk_error_reset();
    return what;
}

}  // namespace

// Closes any piece descriptors still held; openImage clears `pieces` once the image owns them, so
// none is closed twice.
ImageFiles::~ImageFiles() {
    for (const ImageFile& piece : pieces) {
        ::close(piece.fd);
    }
}

namespace {

// Device, inode, size and modification time in nanoseconds (2 s and 5 ns give 2000000005); an
// empty identity when fstat fails.
FileIdentity identityOf(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return {};
    }
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
            static_cast<std::uint64_t>(info.st_size),
            static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

}  // namespace

ImageFiles openImageFiles(const std::string& imagePath) {
    ImageFiles files;
    ImageFile first;
    // openImageFile can fail after opening (fstat failure, or neither file nor disk), so the
    // descriptor is closed here.
    if (!openImageFile(-1, imagePath.c_str(), first, files.error)) {
        if (first.fd >= 0) {
            ::close(first.fd);
        }
        files.error = "the image could not be opened: " + files.error;
        return files;
    }
    files.identity = identityOf(first.fd);
    if (const ContainerFormat format = containerFormatOf(first); format != ContainerFormat::none) {
        std::string error;
        files.container = openContainerFiles(format, imagePath, first, error);
        if (!files.container) {
            files.error = "the image could not be opened: " + error;
        }
        return files;
    }
    ::close(first.fd);
    // libtsk names the pieces of a split raw image (it reads none of their bytes for that).
    std::unique_ptr<TSK_IMG_INFO, CloseDiskImage> named(
        tsk_img_open_utf8_sing(imagePath.c_str(), TSK_IMG_TYPE_RAW, 0));
    // Null when libtsk cannot name the pieces; its error text joins the message.
    if (!named) {
        files.error = withLibraryDetail("the image could not be opened");
        return files;
    }
    files.sectorSize = named->sector_size;
    for (int i = 0; i < named->num_img; ++i) {
        ImageFile piece;
        std::string error;
        // A piece that was opened is kept even when it is refused, so that ~ImageFiles closes it.
        const bool opened = openImageFile(-1, named->images[i], piece, error);
        if (piece.fd >= 0) {
            files.pieces.push_back(piece);
        }
        if (!opened) {
            files.error = "the image could not be opened: " + error;
            return files;
        }
        // libtsk names the pieces anew: the first must still be the file first opened.
        if (i == 0 && identityOf(piece.fd) != files.identity) {
            files.error = "the image could not be opened: it was replaced while it was opened";
            return files;
        }
    }
    return files;
}

DiskImage openImage(ImageFiles files) {
    DiskImage opened;
    if (!files.error.empty()) {
        opened.error = files.error;
        return opened;
    }
    if (files.container) {
        std::string error;
        opened.image.reset(
            openContainerImage(std::move(files.container), opened.failures, opened.places, error));
        if (!opened.image) {
            // `failures` is reset so that it is null whenever `image` is.
            opened.error = error;
            opened.failures = nullptr;
        }
        return opened;
    }
    auto image = std::make_unique<PieceImage>();
    opened.failures = &image->failures;
    TSK_OFF_T start = 0;
    for (const ImageFile& file : files.pieces) {
        // Sizes 100 and 50 give starts 0 and 100 and an image of 150 bytes.
        image->pieces.push_back(Piece{file.fd, start, file.size});
        start += file.size;
    }
    files.pieces.clear();  // the image's now
    TSK_IMG_INFO* info = tsk_img_open_external(image.get(), start, files.sectorSize, readPieces,
                                               closePieces, describePieces);
    // The descriptors now belong only to the PieceImage, so closePieces closes them and frees it.
    if (info == nullptr) {
        closePieces(&image.release()->info);
        opened.error = withLibraryDetail("the image could not be opened");
        return opened;
    }
    // libtsk now holds the PieceImage and frees it through closePieces when the image is closed.
    image.release();
    opened.image.reset(info);
    // The client reads a file's runs from the image file it named, which holds only the first
    // piece of a split image: such an image is read through the reader.
    if (const auto& pieces = reinterpret_cast<PieceImage*>(info)->pieces; pieces.size() == 1) {
        // With one piece, the whole disk lies in the image file from its first byte.
        opened.places = std::make_unique<ImagePlaces>(static_cast<std::uint64_t>(pieces[0].size));
    }
    return opened;
}

DiskImage openImagePieces(const std::string& imagePath) {
    return openImage(openImageFiles(imagePath));
}

}  // namespace vorlin::image
