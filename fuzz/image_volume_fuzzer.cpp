// Any bytes as a disk image, opened in this process through libtsk and walked. The first byte
// picks the partition (its low two bits: 0 for the first file system found), the rest is the
// image. Fresh mutation is a local tool (README: Fuzzing), since libtsk is a library we cannot
// mend and its faults are what the reader process is there to contain; ctest only replays the
// seeds that image_seed_maker makes (real images of every format), which must pass. Leaks inside
// libtsk are suppressed by name (fuzz/libtsk.supp).
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "fuzz/fuzz_check.h"
#include "image_drive/reader/file_systems/image_volume.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vorlin::image;
    static const std::string path = "/tmp/vorlin-image-volume-fuzz-" + std::to_string(::getpid());
    if (size == 0) {
        return 0;
    }
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data) + 1, static_cast<std::streamsize>(size - 1));
    }
    const std::optional<unsigned> partition =
        (data[0] & 3) != 0 ? std::optional<unsigned>(data[0] & 3) : std::nullopt;
    Ready ready;
    std::unique_ptr<ImageVolume> volume = ImageVolume::open(path, partition, ready);
    FUZZ_REQUIRE((volume != nullptr) == (ready.status == Status::ok));
    if (!volume) {
        return 0;
    }
    const Listing root = volume->list("\\");
    for (const ListedEntry& entry : root.entries) {
        if ((entry.attributes & 16) != 0) {
            volume->list("\\" + entry.name);
            continue;
        }
        const Opened opened = volume->openFile("\\" + entry.name);
        if (opened.status == Status::ok) {
            const Data data = volume->read({opened.handle, 0, 65536});
            FUZZ_REQUIRE(data.bytes.size() <= 65536);
            volume->close(opened.handle);
        }
    }
    return 0;
}
