// The image drive's side of the reader: replies from a reader are outside input, and so are the
// images themselves. The first byte picks what the rest is:
//   even: a reader's whole output (frames of any bytes), played back by a stand-in reader, while
//         the client lists, opens and reads; its replies must decode or fail as a reader fault,
//         and the client must outlive a reader that stops, garbles or closes early.
//   odd:  a disk image opened by the real reader process, with a partition choice from the
//         byte's other bits; libtsk may crash there, which must only cost that drive.
// Both also feed the bytes straight to every decoder and to a frame reader in small chunks.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "image_drive/client/image_file_system.h"
#include "image_drive/protocol/image_errors.h"
#include "image_drive/protocol/image_protocol.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace vorlin;

void decodeEverything(std::string_view bytes) {
    using namespace vorlin::image;
    // A decoded message encodes back to the same bytes: nothing is read past or left over.
    if (auto m = decodeReady(bytes))
        FUZZ_REQUIRE(encode(*m) == bytes);
    if (auto m = decodeListing(bytes))
        FUZZ_REQUIRE(encode(*m) == bytes);
    if (auto m = decodeOpened(bytes))
        FUZZ_REQUIRE(encode(*m) == bytes);
    if (auto m = decodeData(bytes))
        FUZZ_REQUIRE(encode(*m) == bytes);
    if (auto m = decodeClosed(bytes))
        FUZZ_REQUIRE(encode(*m) == bytes);
    if (auto m = decodeListRequest(bytes))
        FUZZ_REQUIRE(encode(*m) == bytes);
    if (auto m = decodeOpenRequest(bytes))
        FUZZ_REQUIRE(encode(*m) == bytes);
    if (auto m = decodeOpenEntryRequest(bytes))
        FUZZ_REQUIRE(encode(*m) == bytes);
    if (auto m = decodeReadRequest(bytes))
        FUZZ_REQUIRE(encode(*m) == bytes);
    if (auto m = decodeCloseRequest(bytes))
        FUZZ_REQUIRE(encode(*m) == bytes);

    FrameReader frames;
    std::size_t taken = 0;
    for (std::size_t at = 0; at < bytes.size(); at += 7) {
        frames.append(bytes.substr(at, 7));
        while (std::optional<std::string> payload = frames.next()) {
            taken += 4 + payload->size();
            FUZZ_REQUIRE(payload->size() <= kMaxPayload);
        }
    }
    FUZZ_REQUIRE(taken <= bytes.size());
}

// The client against `program` serving `imagePath`: every answer is entries or an error, and
// reads never report more bytes than asked.
void exercise(const std::string& program, const std::string& imagePath,
              std::optional<unsigned> partition) {
    host::ImageReaderSettings settings;
    settings.program = program;
    settings.timeLimit = std::chrono::milliseconds(2000);
    host::ImageFileSystem files(host::ImageLocation{imagePath, partition}, settings);
    const DirListing root = files.list("c:\\");
    FUZZ_REQUIRE(!root.error || root.entries.empty());
    int opened = 0;
    for (const DirEntry& entry : root.entries) {
        FUZZ_REQUIRE(entry.attributes.has_value());
        if ((*entry.attributes & kAttrDirectory) != 0) {
            const DirListing inner = files.list("c:\\" + entry.name + "\\");
            FUZZ_REQUIRE(!inner.error || inner.entries.empty());
            continue;
        }
        OpenResult file = files.openRead("c:\\" + entry.name);
        if (!file.file || ++opened > 4) {
            continue;
        }
        char buffer[40000];
        const ReadResult read = file.file->read(1, buffer);
        FUZZ_REQUIRE(read.bytes <= sizeof buffer);
    }
    FUZZ_REQUIRE(files.remove("c:\\anything") == ImageError::read_only_image);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    decodeEverything(rest);

    static vorlin::testing::TempFolder folder("vorlin-image-fuzz");
    const std::string input = folder / "input";
    {
        std::ofstream out(input, std::ios::binary | std::ios::trunc);
        out.write(rest.data(), static_cast<std::streamsize>(rest.size()));
    }
    if ((data[0] & 1) == 0) {
        exercise(VORLIN_REPLAY_READER, input, std::nullopt);
    } else {
        const unsigned choice = (data[0] >> 1) & 3;
        exercise(VORLIN_IMAGE_READER, input,
                 choice == 0 ? std::nullopt : std::optional<unsigned>(choice));
    }
    return 0;
}
