#include "engine/database_entry.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace vorlin {
namespace {

constexpr std::string_view kMagic = "Vorlin compiled database 2\n";

void addNumber(std::string& out, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) {
        out += static_cast<char>(value >> (8 * i));
    }
}

void addText(std::string& out, std::string_view text) {
    addNumber(out, text.size());
    out += text;
}

// Reads the header field by field; any shortfall leaves `ok` false.
class Reader {
  public:
    explicit Reader(std::string_view bytes) : rest_(bytes) {}

    bool ok() const { return ok_; }
    std::string_view rest() const { return rest_; }

    std::string_view take(std::uint64_t count) {
        if (!ok_ || count > rest_.size()) {
            ok_ = false;
            return {};
        }
        const std::string_view taken = rest_.substr(0, count);
        rest_.remove_prefix(count);
        return taken;
    }
    std::uint64_t number() {
        const std::string_view bytes = take(8);
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            value |= std::uint64_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
        }
        return value;
    }
    std::string_view text() { return take(number()); }

  private:
    std::string_view rest_;
    bool ok_ = true;
};

// A 64-bit checksum of the payload that catches a damaged or cut entry. Entries are named by a
// SHA-256 of what they were compiled from; the payload only needs a check against accidents, and
// it is checked at every start, so it is a fast multiply-rotate hash over 8-byte words in four
// independent lanes (a SHA-256 of a few megabytes was a sixth of a start's time).
std::uint64_t checksumOf(std::string_view payload) {
    constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ull;
    constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Full;
    constexpr std::uint64_t kPrime3 = 0x165667B19E3779F9ull;
    auto word = [](const char* at) {
        std::uint64_t value;
        std::memcpy(&value, at, sizeof value);
        return value;  // the host's byte order: entries are the host's own
    };
    auto mix = [](std::uint64_t lane, std::uint64_t input) {
        return std::rotl(lane + input * kPrime2, 31) * kPrime1;
    };
    std::uint64_t lanes[4] = {kPrime1 + kPrime2, kPrime2, 0, 0 - kPrime1};
    const char* at = payload.data();
    std::size_t left = payload.size();
    for (; left >= 32; at += 32, left -= 32) {
        for (int i = 0; i < 4; ++i) {
            lanes[i] = mix(lanes[i], word(at + 8 * i));
        }
    }
    std::uint64_t hash = std::rotl(lanes[0], 1) + std::rotl(lanes[1], 7) + std::rotl(lanes[2], 12) +
                         std::rotl(lanes[3], 18) + payload.size();
    for (; left >= 8; at += 8, left -= 8) {
        hash = std::rotl(hash ^ mix(0, word(at)), 27) * kPrime1 + kPrime3;
    }
    for (; left > 0; ++at, --left) {
        hash = std::rotl(hash ^ (static_cast<unsigned char>(*at) * kPrime3), 11) * kPrime1;
    }
    hash ^= hash >> 33;
    hash *= kPrime2;
    hash ^= hash >> 29;
    hash *= kPrime3;
    return hash ^ (hash >> 32);
}

}  // namespace

std::string packDatabaseEntry(std::string_view key, std::string_view library,
                              std::string_view payload) {
    std::string entry(kMagic);
    addText(entry, key);
    addText(entry, library);
    addNumber(entry, checksumOf(payload));
    addNumber(entry, payload.size());
    entry += payload;
    return entry;
}

std::optional<std::string_view> unpackDatabaseEntry(std::string_view entry, std::string_view key,
                                                    std::string_view library) {
    Reader reader(entry);
    const bool headerMatches =
        reader.take(kMagic.size()) == kMagic && reader.text() == key && reader.text() == library;
    const std::uint64_t checksum = reader.number();
    const std::uint64_t size = reader.number();
    if (!reader.ok() || !headerMatches || size != reader.rest().size()) {
        return std::nullopt;
    }
    const std::string_view payload = reader.rest();
    if (checksum != checksumOf(payload)) {
        return std::nullopt;
    }
    return payload;
}

}  // namespace vorlin
