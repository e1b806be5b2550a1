#include "platform/image_reader/image_pieces.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace vorlin::image {
namespace {

struct Piece {
    int fd = -1;
    TSK_OFF_T start = 0;  // where it begins in the whole image
    TSK_OFF_T size = 0;
};

// libtsk's image structure must come first: libtsk hands back a pointer to it.
struct PieceImage {
    TSK_IMG_INFO info{};
    std::vector<Piece> pieces;
};

void setReadError(const char* what, TSK_OFF_T offset) {
    tsk_error_reset();
    tsk_error_set_errno(TSK_ERR_IMG_READ);
    tsk_error_set_errstr("%s at byte %lld of the image", what, static_cast<long long>(offset));
}

// Reads across pieces. A piece that ends before its recorded size (cut short since it was
// opened) is an error, never the end of the image.
ssize_t readPieces(TSK_IMG_INFO* info, TSK_OFF_T offset, char* buffer, size_t length) {
    const auto* image = reinterpret_cast<PieceImage*>(info);
    const std::vector<Piece>& pieces = image->pieces;
    auto piece = std::upper_bound(pieces.begin(), pieces.end(), offset,
                                  [](TSK_OFF_T at, const Piece& p) { return at < p.start; });
    if (offset < 0 || piece == pieces.begin()) {
        setReadError("a read before the start", offset);
        return -1;
    }
    --piece;
    size_t done = 0;
    while (done < length && piece != pieces.end()) {
        const TSK_OFF_T at = offset + static_cast<TSK_OFF_T>(done);
        const TSK_OFF_T inPiece = at - piece->start;
        if (inPiece >= piece->size) {
            ++piece;
            continue;
        }
        const size_t want = static_cast<size_t>(
            std::min<TSK_OFF_T>(static_cast<TSK_OFF_T>(length - done), piece->size - inPiece));
        const ssize_t got = ::pread(piece->fd, buffer + done, want, inPiece);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            setReadError(std::strerror(errno), at);
            return -1;
        }
        if (got == 0) {
            setReadError("the image file ended early", at);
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

// A regular file or a disk; anything else (a FIFO, a terminal) is refused, so that a read
// never waits on another program.
bool openPiece(const char* path, Piece& piece, std::string& error) {
    piece.fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (piece.fd < 0) {
        error = std::string(path) + ": " + std::strerror(errno);
        return false;
    }
    struct stat status {};
    if (::fstat(piece.fd, &status) != 0) {
        error = std::string(path) + ": " + std::strerror(errno);
        return false;
    }
    if (S_ISREG(status.st_mode)) {
        piece.size = status.st_size;
    } else if (S_ISBLK(status.st_mode)) {
        piece.size = ::lseek(piece.fd, 0, SEEK_END);
        if (piece.size < 0) {
            error = std::string(path) + ": " + std::strerror(errno);
            return false;
        }
    } else {
        error = std::string(path) + ": not a file or a disk";
        return false;
    }
    return true;
}

}  // namespace

OpenedImage openImagePieces(const std::string& imagePath) {
    OpenedImage opened;
    // libtsk tells the format and, for a split raw image, names its pieces.
    opened.image.reset(tsk_img_open_utf8_sing(imagePath.c_str(), TSK_IMG_TYPE_DETECT, 0));
    if (!opened.image) {
        opened.error = "the image could not be opened";
        if (const char* detail = tsk_error_get(); detail != nullptr && *detail != '\0') {
            opened.error += ": ";
            opened.error += detail;
            std::replace(opened.error.begin(), opened.error.end(), '\n', ' ');
        }
        tsk_error_reset();
        return opened;
    }
    opened.raw = TSK_IMG_TYPE_ISRAW(opened.image->itype);
    if (!opened.raw) {
        return opened;  // its library holds every file it needs open
    }
    auto image = std::make_unique<PieceImage>();
    TSK_OFF_T start = 0;
    for (int i = 0; i < opened.image->num_img; ++i) {
        Piece piece;
        std::string error;
        const bool ok = openPiece(opened.image->images[i], piece, error);
        piece.start = start;
        image->pieces.push_back(piece);
        if (!ok) {
            closePieces(&image.release()->info);
            opened.image.reset();
            opened.error = "the image could not be opened: " + error;
            return opened;
        }
        start += piece.size;
    }
    const unsigned sectorSize = opened.image->sector_size;
    opened.image.reset();  // libtsk's raw reader, which would open the pieces again by name
    TSK_IMG_INFO* info = tsk_img_open_external(image.get(), start, sectorSize, readPieces,
                                               closePieces, describePieces);
    if (info == nullptr) {
        closePieces(&image.release()->info);
        opened.error = "the image could not be opened";
        tsk_error_reset();
        return opened;
    }
    image.release();
    opened.image.reset(info);
    // The client reads a file's runs from the image file it named, which holds only the first
    // piece of a split image: such an image is read through the reader.
    opened.raw = opened.image && reinterpret_cast<PieceImage*>(info)->pieces.size() == 1;
    return opened;
}

}  // namespace vorlin::image
