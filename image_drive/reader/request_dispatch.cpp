/*
 * Turns one request payload into its reply by calling the matching ImageVolume method and encoding
 * what it returns. answerFramed() frames that reply, except for a read, whose bytes the volume
 * writes straight into a kept buffer behind a header filled in afterwards. Each view it returns
 * lasts only until the buffers are used again.
 */
#include "image_drive/reader/request_dispatch.h"

#include <algorithm>

namespace vorlin::image {

std::string answer(ImageVolume& volume, std::string_view request) {
    // An unreadable kind is treated as Kind::ready, which no case answers, so it falls through to
    // the bad_request refusal at the end.
    switch (kindOf(request).value_or(Kind::ready)) {
        case Kind::list:
            if (const auto decoded = decodeListRequest(request)) {
                Listing listing = volume.list(decoded->path);
                std::string reply = encode(listing);
                if (reply.size() > kMaxPayload) {
                    // Without places it may fit; its files are then opened by requests.
                    for (ListedEntry& entry : listing.entries) {
                        // Without places or runs each entry encodes shorter, but every entry and
                        // its name stay in the reply.
                        entry.placed = false;
                        entry.runs.clear();
                    }
                    reply = encode(listing);
                }
                // A listing too large for one frame is a folder that cannot be listed.
                return reply.size() <= kMaxPayload ? reply
                                                   : encode(Listing{Status::read_error, {}, 0});
            }
            break;
        case Kind::open:
            if (const auto decoded = decodeOpenRequest(request)) {
                return encode(volume.openFile(decoded->path));
            }
            break;
        case Kind::open_entry:
            if (const auto decoded = decodeOpenEntryRequest(request)) {
                return encode(volume.openEntry(decoded->address));
            }
            break;
        case Kind::read:
            if (const auto decoded = decodeReadRequest(request)) {
                return encode(volume.read(*decoded));
            }
            break;
        case Kind::close:
            if (const auto decoded = decodeCloseRequest(request)) {
                return encode(volume.close(decoded->handle));
            }
            break;
        default:
            break;
    }
    return refusal(request, Status::bad_request);
}

std::string_view answerFramed(ImageVolume& volume, std::string_view request,
                              ReplyBuffers& buffers) {
    const std::optional<ReadRequest> read =
        kindOf(request) == Kind::read ? decodeReadRequest(request) : std::optional<ReadRequest>();
    if (!read) {
        buffers.others = frame(answer(volume, request));
        return buffers.others;
    }
    std::string& buffer = buffers.reads;
    // This is measured with placeholder values; the real header written at offset 0 later must be
    // the same size, or it would overwrite or fall short of the data read in behind it.
    const std::size_t header = dataFrameHeader(Status::ok, 0).size();
    const std::size_t room = std::min<std::size_t>(read->length, kMaxReadLength);
    if (buffer.size() < header + room) {
        buffer.resize(header + room);  // grows to the largest read asked for, once, and stays
    }
    std::size_t got = 0;
    const Status status = volume.readInto(*read, buffer.data() + header, got);
    const std::string head = dataFrameHeader(status, got);
    // Replacing equal lengths writes the true status and count over the placeholder without moving
    // the data behind it.
    buffer.replace(0, head.size(), head);
    // Only the header and the bytes read are sent; the rest of the buffer, left from an earlier
    // and larger read, is not.
    return std::string_view(buffer).substr(0, header + got);
}

}  // namespace vorlin::image
