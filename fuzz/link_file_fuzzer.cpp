// A sponsor's link file from any bytes: its first line, and reading it whole through a drive,
// also when the read fails part way or the file is too large.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/text_lines.h"
#include "engine/whole_file.h"
#include "fuzz/fuzz_check.h"
#include "sponsor/SponsorLimits.h"
#include "tests/support/memory_file_system.h"

namespace {

constexpr const char* kLinkPath = "c:\\vorlin\\banner1.txt";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vorlin;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const FirstLine first = firstLine(text);
    FUZZ_REQUIRE(first.found == !text.empty());
    if (first.found) {
        FUZZ_REQUIRE(first.text == splitLines(text).front());
        FUZZ_REQUIRE(first.text.find('\r') == std::string::npos);
        FUZZ_REQUIRE(text.starts_with(first.text));
    }

    // Small limits as well as the real one, so that the fuzzer's inputs reach past them.
    for (const std::uint64_t limit : {std::uint64_t{kMaxLinkFileBytes}, std::uint64_t{size / 2}}) {
        testing::MemoryFileSystem drive;
        drive.addFile(kLinkPath, std::string(text));
        const WholeFile whole = readWholeFile(drive, kLinkPath, limit);
        if (size > limit) {
            FUZZ_REQUIRE(whole.error == std::errc::file_too_large);
        } else {
            FUZZ_REQUIRE(!whole.error && whole.bytes == text);
        }
    }

    // A read that fails part way gives the error and no more than the bytes that arrived.
    if (size > 0) {
        testing::MemoryFileSystem drive;
        const std::size_t failAfter = static_cast<unsigned char>(text[0]) % size;
        drive.addFile(kLinkPath, std::string(text)).failAfter = failAfter;
        const WholeFile whole = readWholeFile(drive, kLinkPath, kMaxLinkFileBytes);
        if (size <= kMaxLinkFileBytes) {
            FUZZ_REQUIRE(whole.error == std::errc::io_error);
            FUZZ_REQUIRE(whole.bytes == text.substr(0, failAfter));
        }
    }
    return 0;
}
