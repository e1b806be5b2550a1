// vorlin-image-reader: reads one disk image for one image drive of Vorlin (request_loop.h).
//
//   vorlin-image-reader [--] IMAGE [PARTITION]
//
// The test build of the reader, with fault options, is image_drive/test_reader/.
#include "image_drive/reader/reader_confinement.h"
#include "image_drive/reader/request_loop.h"

int main(int argc, char** argv) {
    using namespace vorlin::image;
    const std::optional<ReaderArguments> arguments = readerArguments(argc, argv, 1);
    if (!arguments) {
        return usage();
    }
    return serveImage(*arguments, readerConfinement());
}
