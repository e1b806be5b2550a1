#pragma once
// The reader's life once its command line is read: it ends with its client, confines itself
// (reader_confinement.h), opens every file of the image read-only (image_pieces.h), reads the
// image's container, picks the file system (image_volume.h), says so in a `ready` frame, and then
// answers framed requests on standard input with replies on standard output (image_protocol.h)
// until its input ends, or at once when its client's end of that socket closes. Why an image
// could not be read is also named on standard error (a pipe its client relays), for the user.
#include <optional>
#include <string>
#include <string_view>

#include "confinement/confinement.h"

namespace vorlin::image {

// IMAGE and the optional PARTITION (a whole number from 1) of the command line.
struct ReaderArguments {
    std::string imagePath;
    std::optional<unsigned> partition;
};

// The arguments from argv[first] on, a leading "--" left out; nullopt when they do not fit
// "[--] IMAGE [PARTITION]".
std::optional<ReaderArguments> readerArguments(int argc, char** argv, int first);

// Prints the usage on standard error; the exit status for it.
int usage();

// Told of each request before it is answered. The product's reader has none; its test build acts
// out faults here. A function and its context, not a virtual call: the sanitizer build checks
// every virtual call against type information that the confined reader cannot read.
struct RequestObserver {
    void (*beforeRequest)(void* context, std::string_view request) = nullptr;
    void* context = nullptr;
};

// Serves the image until the client is done; the reader's exit status.
int serveImage(const ReaderArguments& arguments, const confinement::Rules& rules,
               RequestObserver observer = {});

}  // namespace vorlin::image
