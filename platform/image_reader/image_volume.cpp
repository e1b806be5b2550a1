/*
 * Every entry point refuses. open() reports unreadable_image and returns null, each request on a
 * volume returns read_error, answer() replies with a read_error refusal, and utf8FromCodePage437
 * returns the bytes unchanged.
 */
#include "platform/image_reader/image_volume.h"

namespace vorlin::image {

struct ImageVolume::Parts {};

std::unique_ptr<ImageVolume> ImageVolume::open(const std::string&, std::optional<unsigned>,
                                               Ready& outcome) {
    outcome = {Status::unreadable_image, "not written yet"};
    return nullptr;
}

// Takes ownership of the parts; the destructor is defaulted here, where Parts is a complete type.
ImageVolume::ImageVolume(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}
ImageVolume::~ImageVolume() = default;

Listing ImageVolume::list(std::string_view) {
    return {Status::read_error, {}};
}
Opened ImageVolume::openFile(std::string_view) {
    return {Status::read_error, 0, 0};
}
Data ImageVolume::read(const ReadRequest&) {
    return {Status::read_error, {}};
}
Closed ImageVolume::close(std::uint32_t) {
    return {Status::read_error};
}

std::string answer(ImageVolume&, std::string_view request) {
    return refusal(request, Status::read_error);
}

std::string utf8FromCodePage437(std::string_view bytes) {
    return std::string(bytes);
}

}  // namespace vorlin::image
