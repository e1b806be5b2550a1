// The compiled matcher against the plain one-pattern-at-a-time reference: the same patterns
// found in a window, in the same order, in every mode, for any bytes in patterns and window.
//
// Input: one byte with the number of signatures (mod 17); for each, one length byte (mod 33)
// and that many bytes; everything after is the read window. In the window, byte 0xFF escapes the
// byte after it: 0xFF is a 0xFF; otherwise it names a signature (mod the count) and a form:
// the signature, its wide form, or its wide form without the last zero. Random bytes seldom
// spell a pattern, so escapes put signatures (cut or whole) next to any bytes, at both parities.
// A first byte of 0xF0 or more adds a signature of all 256 byte values, which leaves no byte
// outside the patterns and so makes the matcher search the window uncompacted.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/matcher.h"
#include "engine/window_search.h"
#include "fuzz/fuzz_check.h"
#include "tests/support/naive_matcher.h"

namespace {

constexpr unsigned kMaxSignatures = 16;
constexpr unsigned kMaxSignatureLength = 32;
// Compiling costs far more than scanning, and most mutations change only the window: compiled
// matchers are kept for the signature sets seen last.
constexpr std::size_t kCachedMatchers = 256;

struct Input {
    std::vector<std::string> signatures;
    std::string window;
};

Input split(std::string_view bytes) {
    Input input;
    if (bytes.empty()) {
        return input;
    }
    const unsigned count = static_cast<unsigned char>(bytes[0]) % (kMaxSignatures + 1);
    const bool noFiller = static_cast<unsigned char>(bytes[0]) >= 0xF0;
    bytes.remove_prefix(1);
    for (unsigned i = 0; i < count && !bytes.empty(); ++i) {
        const std::size_t length = std::min<std::size_t>(
            static_cast<unsigned char>(bytes[0]) % (kMaxSignatureLength + 1), bytes.size() - 1);
        input.signatures.emplace_back(bytes.substr(1, length));
        bytes.remove_prefix(1 + length);
    }
    if (noFiller) {
        std::string allBytes(256, '\0');
        for (int byte = 0; byte < 256; ++byte) {
            allBytes[byte] = static_cast<char>(byte);
        }
        input.signatures.push_back(std::move(allBytes));
    }
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte != 0xFF || i + 1 == bytes.size()) {
            input.window += bytes[i];
            continue;
        }
        const auto escaped = static_cast<unsigned char>(bytes[++i]);
        if (escaped == 0xFF || input.signatures.empty()) {
            input.window += '\xFF';
            continue;
        }
        const std::string& signature = input.signatures[escaped % input.signatures.size()];
        const std::string wide = vorlin::WideForm(signature);
        switch (escaped / 16 % 3) {
            case 0:
                input.window += signature;
                break;
            case 1:
                input.window += wide;
                break;
            default:
                input.window += wide.substr(0, wide.empty() ? 0 : wide.size() - 1);
                break;
        }
    }
    return input;
}

const vorlin::Matcher& compiled(const std::vector<std::string>& signatures) {
    static std::map<std::vector<std::string>, std::unique_ptr<vorlin::Matcher>> cache;
    auto found = cache.find(signatures);
    if (found == cache.end()) {
        if (cache.size() >= kCachedMatchers) {
            cache.clear();
        }
        found = cache.emplace(signatures, std::make_unique<vorlin::Matcher>(signatures)).first;
    }
    return *found->second;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vorlin;
    const Input input = split(std::string_view(reinterpret_cast<const char*>(data), size));
    WindowScanner scanner(compiled(input.signatures));
    const std::span<const char> window(input.window.data(), input.window.size());
    // One scanner through every mode, twice: its scratch space and result buffer are reused.
    for (int round = 0; round < 2; ++round) {
        for (MatchMode mode : {MatchMode::Plain, MatchMode::SuperDetective, MatchMode::AllForms}) {
            const ScanResult& scanned = scanner.scan(window, mode);
            FUZZ_REQUIRE(!scanned.error);
            FUZZ_REQUIRE(scanned.hits == testing::naiveScan(input.signatures, window, mode));
        }
    }
    return 0;
}
