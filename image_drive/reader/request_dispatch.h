#pragma once
// The reader's requests, each answered by the image volume: a request payload in, its reply out.
#include <string>
#include <string_view>

#include "image_drive/reader/file_systems/image_volume.h"

namespace vorlin::image {

// Answers one request payload (see image_protocol.h); a payload that does not decode gets the
// reply of its kind with Status::bad_request, or a `closed` reply with it for an unknown kind.
std::string answer(ImageVolume& volume, std::string_view request);

// Where answerFramed() builds replies, kept from one request to the next.
struct ReplyBuffers {
    std::string reads;   // a read's frame; only grows, so it is never cleared again
    std::string others;  // any other reply's
};

// The same reply in its frame, built in `buffers`: a read's bytes go straight into it behind the
// frame's header, with no copy and no memory to clear or fault in (which cost more than the
// reads themselves when every byte comes this way). Valid until the buffers are used again.
std::string_view answerFramed(ImageVolume& volume, std::string_view request, ReplyBuffers& buffers);

}  // namespace vorlin::image
