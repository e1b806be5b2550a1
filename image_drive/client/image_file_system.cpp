#include "image_drive/client/image_file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

#include "image_drive/protocol/image_errors.h"
#include "platform/host/files/path_mapping.h"

namespace vorlin::host {
namespace {

std::string lowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// A file of the image. Its handle belongs to one reader; after that reader died the file is
// opened again as before (by its listed address, or by path), so one crash costs one read, not
// the rest of the file.
class ImageReadableFile : public ReadableFile {
  public:
    // `opened` as the reader gave it, or for a file read at the places its listing gave, with
    // only its size and runs (`holdsHandle` false: the reader never opened it).
    ImageReadableFile(std::shared_ptr<ImageReaderClient> reader, std::string path,
                      std::optional<std::uint64_t> address,
                      ImageReaderClient::OpenFileResult opened, bool holdsHandle,
                      std::shared_ptr<const int> imageFile, std::shared_ptr<ListedEntries> listed)
        : reader_(std::move(reader)),
          path_(std::move(path)),
          address_(address),
          handle_(opened.handle),
          generation_(opened.generation),
          holdsHandle_(holdsHandle),
          size_(opened.size),
          runs_(std::move(opened.runs)),
          imageFile_(std::move(imageFile)),
          listed_(std::move(listed)) {}

    ~ImageReadableFile() override {
        if (holdsHandle_) {
            reader_->close(handle_, generation_);
        }
    }

    ReadResult read(std::uint64_t position, std::span<char> buffer) override {
        if (position == 0) {
            return {0, std::make_error_code(std::errc::invalid_argument)};
        }
        const std::uint64_t offset = position - 1;
        if (imageFile_) {
            return readFromImage(offset, buffer);
        }
        if (offset >= aheadStart_ && offset - aheadStart_ + buffer.size() <= ahead_.size()) {
            std::memcpy(buffer.data(), ahead_.data() + (offset - aheadStart_), buffer.size());
            return {buffer.size(), {}};
        }
        if (buffer.size() >= kReadAhead) {
            return readFromReader(offset, buffer);
        }
        // A small read (a read window) fetches more, so that the next few cost no round trip.
        ahead_.resize(kReadAhead);
        const ReadResult fetched = readFromReader(offset, ahead_);
        ahead_.resize(fetched.bytes);
        aheadStart_ = offset;
        const std::size_t given = std::min(buffer.size(), fetched.bytes);
        std::memcpy(buffer.data(), ahead_.data(), given);
        // A failure past the bytes asked for is this read's business only when it fell short.
        return {given, given < buffer.size() ? fetched.error : std::error_code()};
    }

    std::uint64_t size() const override { return size_; }

  private:
    static constexpr std::size_t kReadAhead = 256 * 1024;

    ReadResult readFromImage(std::uint64_t offset, std::span<char> buffer) {
        ReadResult result;
        // The first run that ends past the offset; runs are in order and cover the file.
        auto run = std::upper_bound(
            runs_.begin(), runs_.end(), offset,
            [](std::uint64_t at, const image::Run& r) { return at < r.fileOffset + r.length; });
        while (result.bytes < buffer.size() && run != runs_.end()) {
            const std::uint64_t at = offset + result.bytes;
            const std::uint64_t within = at - run->fileOffset;
            const std::size_t want = static_cast<std::size_t>(
                std::min<std::uint64_t>(buffer.size() - result.bytes, run->length - within));
            const ssize_t got = ::pread(*imageFile_, buffer.data() + result.bytes, want,
                                        static_cast<off_t>(run->imageOffset + within));
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                result.error = got < 0 ? std::error_code(errno, std::generic_category())
                                       : std::make_error_code(std::errc::io_error);
                // The image shrank under us, or the disk failed: no other file is read at the
                // places listed before.
                listed_->forgetPlaces();
                return result;
            }
            result.bytes += static_cast<std::size_t>(got);
            if (static_cast<std::size_t>(got) == want) {
                ++run;
            }
        }
        return result;
    }

    ReadResult readFromReader(std::uint64_t offset, std::span<char> buffer) {
        ReadResult result = reader_->read(handle_, generation_, offset, buffer);
        if (result.error.value() == ESTALE && result.error.category() == std::generic_category() &&
            reopen()) {
            result = reader_->read(handle_, generation_, offset, buffer);
        }
        // Fewer bytes than asked before the recorded end is a damaged file (a cluster chain that
        // loops or ends early), never its end: the bytes that came are kept, the rest is unread.
        if (!result.error && result.bytes < buffer.size() && offset + result.bytes < size_) {
            result.error = std::make_error_code(std::errc::io_error);
        }
        return result;
    }

    bool reopen() {
        const ImageReaderClient::OpenFileResult opened =
            address_ ? reader_->openEntry(*address_) : reader_->open(path_);
        if (opened.error || opened.generation == generation_) {
            return false;
        }
        handle_ = opened.handle;
        generation_ = opened.generation;
        return true;
    }

    std::shared_ptr<ImageReaderClient> reader_;
    std::string path_;
    std::optional<std::uint64_t> address_;  // as the listing gave it, when one named the file
    std::uint32_t handle_;
    std::uint64_t generation_;
    bool holdsHandle_;
    std::uint64_t size_;
    std::vector<image::Run> runs_;
    std::shared_ptr<const int> imageFile_;  // set when the bytes are read from the image file
    std::shared_ptr<ListedEntries> listed_;
    std::string ahead_;  // bytes read ahead, from the 0-based offset aheadStart_
    std::uint64_t aheadStart_ = 0;
};

}  // namespace

std::optional<std::string> pathInsideImage(std::string_view text) {
    std::optional<ParsedPath> parsed;
    if (text.size() >= 2 && text[1] == ':') {
        parsed = parsePathText(text);
    } else if (!text.empty() && (text.front() == '\\')) {
        parsed = parsePathText(std::string("c:") + std::string(text));
    }
    if (!parsed || !parsed->drive) {
        return std::nullopt;
    }
    std::string inside;
    for (const PathComponent& component : parsed->components) {
        inside += '\\';
        inside += component.text;
    }
    return inside.empty() ? std::string("\\") : inside;
}

int ImageFileSystem::imageFile() {
    std::lock_guard lock(imageFileMutex_);
    if (!imageFileTried_) {
        imageFileTried_ = true;
        // Opened by name again, it may be another file than the one the reader parsed (renamed
        // over since), or a FIFO that would hold open() for good: only the very file the reader
        // opened is read directly; otherwise every read goes through the reader.
        const int fd = ::open(reader_->image().imagePath.c_str(),
                              O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        struct stat info {};
        const image::FileIdentity expected = reader_->imageIdentity();
        const bool same =
            fd >= 0 && ::fstat(fd, &info) == 0 &&
            (S_ISREG(info.st_mode) || S_ISBLK(info.st_mode)) && expected.inode != 0 &&
            static_cast<std::uint64_t>(info.st_dev) == expected.device &&
            static_cast<std::uint64_t>(info.st_ino) == expected.inode &&
            (S_ISBLK(info.st_mode) ||
             (static_cast<std::uint64_t>(info.st_size) == expected.size &&
              static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec ==
                  expected.modifiedNs));
        const off_t end = same ? ::lseek(fd, 0, SEEK_END) : -1;
        if (fd >= 0 && end > 0) {
            imageSize_ = static_cast<std::uint64_t>(end);
            imageFile_ = std::shared_ptr<const int>(new int(fd), [](const int* owned) {
                ::close(*owned);
                delete owned;
            });
        } else if (fd >= 0) {
            ::close(fd);
        }
    }
    return imageFile_ ? *imageFile_ : -1;
}

// The reader's places are outside input like the image: in order, without gaps, covering the
// file, and inside the image, or not used at all.
bool ImageFileSystem::runsCheckOut(const std::vector<image::Run>& runs, std::uint64_t size) const {
    std::uint64_t covered = 0;
    for (const image::Run& run : runs) {
        if (run.fileOffset != covered || run.length == 0 || run.length > size - covered ||
            run.imageOffset > imageSize_ || run.length > imageSize_ - run.imageOffset) {
            return false;
        }
        covered += run.length;
    }
    return covered == size;
}

ImageFileSystem::ImageFileSystem(std::shared_ptr<ImageReaderClient> reader, char letter)
    : reader_(std::move(reader)), letter_(letter) {}

ImageFileSystem::ImageFileSystem(ImageLocation image, ImageReaderSettings settings, char letter)
    : ImageFileSystem(std::make_shared<ImageReaderClient>(std::move(image), std::move(settings)),
                      letter) {}

DirListing ImageFileSystem::list(std::string_view folder) {
    DirListing listing;
    const std::optional<std::string> inside = pathInsideImage(folder);
    if (!inside) {
        listing.error = std::make_error_code(std::errc::invalid_argument);
        return listing;
    }
    ImageReaderClient::ListResult listed = reader_->list(*inside);
    if (listed.error) {
        listing.error = listed.error;
        return listing;
    }
    listed_->remember(*inside, listed.entries);
    // Image folders are told apart from host folders by a device number no host uses.
    const std::uint64_t device =
        (std::uint64_t{1} << 63) |
        (std::hash<std::string>{}(*hostPath("c:\\")) & ((std::uint64_t{1} << 63) - 1));
    listing.identity = FolderIdentity{device, listed.identity};
    listing.entries.reserve(listed.entries.size());
    for (image::ListedEntry& entry : listed.entries) {
        DirEntry described;
        described.name = std::move(entry.name);
        described.attributes = entry.attributes;
        listing.entries.push_back(std::move(described));
    }
    std::sort(listing.entries.begin(), listing.entries.end(),
              [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    return listing;
}

std::optional<std::string> ImageFileSystem::folderLocation(std::string_view folder) {
    const std::optional<std::string> inside = pathInsideImage(folder);
    if (!inside) {
        return std::nullopt;
    }
    if (reader_->list(*inside).error) {
        return std::nullopt;
    }
    std::string location = "image:" + reader_->image().imagePath;
    if (reader_->image().partition) {
        location += '@' + std::to_string(*reader_->image().partition);
    }
    std::string rest = lowerAscii(*inside);
    std::replace(rest.begin(), rest.end(), '\\', '/');
    return rest == "/" ? location : location + rest;
}

OpenResult ImageFileSystem::openRead(std::string_view path) {
    const std::optional<std::string> inside = pathInsideImage(path);
    if (!inside) {
        return {nullptr, std::make_error_code(std::errc::invalid_argument)};
    }
    std::optional<ListedEntries::Found> listed = listed_->find(*inside);
    const std::optional<std::uint64_t> address =
        listed ? std::optional(listed->address) : std::nullopt;
    if (listed && listed->placed && imageFile() >= 0 && runsCheckOut(listed->runs, listed->size)) {
        // Read at the places its listing gave: opening it asks the reader nothing.
        ImageReaderClient::OpenFileResult placed;
        placed.size = listed->size;
        placed.runs = std::move(listed->runs);
        return {std::make_unique<ImageReadableFile>(reader_, *inside, address, std::move(placed),
                                                    false, imageFile_, listed_),
                {}};
    }
    ImageReaderClient::OpenFileResult opened =
        address ? reader_->openEntry(*address) : reader_->open(*inside);
    if (opened.error) {
        return {nullptr, opened.error};
    }
    std::shared_ptr<const int> direct;
    if (!opened.runs.empty() && imageFile() >= 0 && runsCheckOut(opened.runs, opened.size)) {
        direct = imageFile_;
    } else {
        opened.runs.clear();
    }
    return {std::make_unique<ImageReadableFile>(reader_, *inside, address, std::move(opened), true,
                                                direct, listed_),
            {}};
}

AppendResult ImageFileSystem::openAppend(std::string_view) {
    return {nullptr, ImageError::read_only_image};
}

std::error_code ImageFileSystem::remove(std::string_view) {
    return ImageError::read_only_image;
}

std::vector<Drive> ImageFileSystem::drives() {
    return {Drive{letter_, true}};
}

std::optional<char> ImageFileSystem::currentDrive() {
    return std::nullopt;
}

std::optional<std::string> ImageFileSystem::hostPath(std::string_view path) {
    const std::optional<std::string> inside = pathInsideImage(path);
    if (!inside) {
        return std::nullopt;
    }
    std::string shown = reader_->image().imagePath;
    if (reader_->image().partition) {
        shown += '@' + std::to_string(*reader_->image().partition);
    }
    return shown + *inside;
}

bool ImageFileSystem::isDiskImage(char) {
    return true;
}

}  // namespace vorlin::host
