/*
 * Runs the reader from its command line to its exit. First it ties its life to the client, then it
 * confines itself and opens the image's files, with the confinement completed before any of the
 * image is parsed. It sends one `ready` frame, then loops. Each pass answers every complete frame
 * already buffered before it reads more of standard input. Without a volume, each request is
 * refused with the status that the failed open reported.
 */
#include "image_drive/reader/request_loop.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "confinement/client_output.h"
#include "image_drive/protocol/image_protocol.h"
#include "image_drive/reader/containers/image_pieces.h"
#include "image_drive/reader/file_systems/image_volume.h"
#include "image_drive/reader/request_dispatch.h"

#ifdef VORLIN_LENIENT_CONFINEMENT
// The leak checker stops the world with ptrace from a cloned process, which the filter refuses;
// the image volume's leaks are checked by its fuzzer, in one process.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}
#endif

namespace vorlin::image {

std::optional<ReaderArguments> readerArguments(int argc, char** argv, int first) {
    int next = first;
    if (next < argc && std::string_view(argv[next]) == "--") {
        ++next;
    }
    // One or two arguments must remain after the optional "--": with argc 4 and next 1, three
    // remain and the call is refused.
    if (next >= argc || argc - next > 2) {
        return std::nullopt;
    }
    ReaderArguments arguments;
    arguments.imagePath = argv[next];
    if (next + 1 < argc) {
        const std::string_view text = argv[next + 1];
        unsigned number = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
        // The partition must be digits only and not 0: "2x" and "0" are refused, and "3" gives
        // partition 3.
        if (error != std::errc() || end != text.data() + text.size() || number == 0) {
            return std::nullopt;
        }
        arguments.partition = number;
    }
    return arguments;
}

int usage() {
    std::fputs("usage: vorlin-image-reader [--] IMAGE [PARTITION]\n", stderr);
    return 2;
}

int serveImage(const ReaderArguments& arguments, const confinement::Rules& rules,
               RequestObserver observer) {
    // From here on the reader ends with its client, even while stuck inside a library.
    if (!confinement::dieWithClient(STDIN_FILENO)) {
        std::fprintf(stderr, "vorlin-image-reader: the client cannot be watched\n");
        return 1;
    }
    DiskImage image;
    FileIdentity opened;
    if (std::string error = confinement::confineForOpening(rules, arguments.imagePath);
        !error.empty()) {
        image.error = "the reader could not be confined: " + error;
    } else {
        ImageFiles files = openImageFiles(arguments.imagePath);
        // The identity is taken before `files` is moved into openImage, so the ready frame can
        // name the files even when their image does not open.
        opened = files.identity;
        if (!(error = confinement::confine(rules)).empty()) {
            // Unconfined, nothing of the image is parsed.
            image.error = "the reader could not be confined: " + error;
        } else {
            image = openImage(std::move(files));
        }
    }
    Ready ready;
    std::unique_ptr<ImageVolume> volume =
        ImageVolume::open(std::move(image), arguments.partition, ready);
    // This is assigned after ImageVolume::open, so the identity taken earlier is what the ready
    // frame carries.
    ready.image = opened;
    if (!volume) {
        std::fprintf(stderr, "vorlin-image-reader: %s: %s\n", arguments.imagePath.c_str(),
                     ready.description.c_str());
    }
    // The ready frame goes out whether or not a volume opened; if it cannot be written the reader
    // exits with status 1.
    if (!confinement::writeToClient(frame(encode(ready)))) {
        return 1;
    }

    FrameReader frames;
    char buffer[64 * 1024];
    ReplyBuffers replies;
    for (;;) {
        // Frames already buffered are answered before input is read again, so several requests
        // that arrive in one read are all served.
        std::optional<std::string_view> request = frames.nextView();
        if (!request) {
            if (frames.broken()) {
                return 1;
            }
            const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            // End of input, or a read error other than EINTR, ends the reader with status 0.
            if (got <= 0) {
                return 0;  // the drive is done with us
            }
            frames.append(std::string_view(buffer, static_cast<std::size_t>(got)));
            continue;
        }
        // Each request gets a fresh allowance, which makes the processor limit one per request
        // rather than one for the reader's life.
        confinement::grantCpuSeconds(rules.limits.cpuSeconds);
        if (observer.beforeRequest != nullptr) {
            observer.beforeRequest(observer.context, *request);
        }
        // When a volume exists this stays empty, because the view from answerFramed is sent
        // instead.
        const std::string refused = volume ? std::string() : frame(refusal(*request, ready.status));
        if (!confinement::writeToClient(volume ? answerFramed(*volume, *request, replies)
                                               : refused)) {
            return 1;
        }
    }
}

}  // namespace vorlin::image
