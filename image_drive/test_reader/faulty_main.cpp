// vorlin-image-reader-faulty: the image reader with fault options, for tests of a parent that
// must outlive its reader and of the reader's confinement (reader_faults.h). Never installed.
//
//   vorlin-image-reader-faulty [FAULT-OPTION]... [--] IMAGE [PARTITION]
#include <string_view>

#include "image_drive/reader/request_loop.h"
#include "image_drive/test_reader/reader_faults.h"

int main(int argc, char** argv) {
    using namespace vorlin::image;
    ReaderFaults faults;
    faults.takeFromEnvironment();
    int next = 1;
    for (; next < argc && std::string_view(argv[next]) != "--"; ++next) {
        if (!faults.take(argv[next])) {
            break;
        }
    }
    const std::optional<ReaderArguments> arguments = readerArguments(argc, argv, next);
    if (!arguments) {
        return usage();
    }
    return serveImage(*arguments, faults.confinement(), faults.observer());
}
