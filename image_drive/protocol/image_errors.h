#pragma once
// Errors of drives that are disk images, apart from the generic ones (a missing file is still
// no_such_file_or_directory). They compare equal to the generic conditions named beside them, so
// code that only asks "could this be read" needs no special case.
#include <string>
#include <system_error>

namespace vorlin {

enum class ImageError {
    // Erasing or writing on a drive that is a disk image: Vorlin only reads images.
    read_only_image = 1,
    // The image file could not be opened, or its format is not one the reader knows.
    unreadable_image,
    // The image holds no FAT, NTFS or ISO 9660 file system at the place chosen: none at its
    // start or in any partition, none in the partition named, or no partition of that number.
    no_file_system,
    // A DriveSpace or DoubleSpace compressed volume, which is not opened.
    compressed_volume,
    // The reader process died while answering, or spoke out of turn.
    reader_failed,
    // The reader did not answer within its time limit and was stopped.
    reader_timed_out,
    // The reader program could not be started.
    reader_missing,
    // The image file was renamed over or replaced while it was read.
    image_replaced,
};

class ImageErrorCategory : public std::error_category {
  public:
    const char* name() const noexcept override { return "vorlin-image"; }
    std::string message(int value) const override {
        switch (static_cast<ImageError>(value)) {
            case ImageError::read_only_image:
                return "The drive is a disk image, which Vorlin only reads";
            case ImageError::unreadable_image:
                return "The disk image could not be opened";
            case ImageError::no_file_system:
                return "The disk image holds no FAT, NTFS or ISO 9660 file system there (or has "
                       "no such partition)";
            case ImageError::compressed_volume:
                return "The disk image holds a DriveSpace or DoubleSpace volume, which is not "
                       "opened";
            case ImageError::reader_failed:
                return "The disk image reader stopped unexpectedly";
            case ImageError::reader_timed_out:
                return "The disk image reader did not answer in time";
            case ImageError::reader_missing:
                return "The disk image reader could not be started";
            case ImageError::image_replaced:
                return "The disk image was replaced by another file while it was read";
        }
        return "Unknown disk image error";
    }
    std::error_condition default_error_condition(int value) const noexcept override {
        switch (static_cast<ImageError>(value)) {
            case ImageError::read_only_image:
                return std::errc::read_only_file_system;
            case ImageError::reader_timed_out:
                return std::errc::timed_out;
            default:
                return std::errc::io_error;
        }
    }
};

inline const std::error_category& imageErrorCategory() {
    static const ImageErrorCategory category;
    return category;
}

inline std::error_code make_error_code(ImageError error) {
    return {static_cast<int>(error), imageErrorCategory()};
}

}  // namespace vorlin

template <>
struct std::is_error_code_enum<vorlin::ImageError> : std::true_type {};
