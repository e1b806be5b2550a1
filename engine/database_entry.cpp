#include "engine/database_entry.h"

#include <cstdint>

#include "engine/sha256.h"

namespace vorlin {
namespace {

constexpr std::string_view kMagic = "Vorlin compiled database 1\n";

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

std::string digestOf(std::string_view payload) {
    Sha256 sha;
    sha.add(payload);
    return sha.finishHex();
}

}  // namespace

std::string packDatabaseEntry(std::string_view key, std::string_view library,
                              std::string_view payload) {
    std::string entry(kMagic);
    addText(entry, key);
    addText(entry, library);
    addText(entry, digestOf(payload));
    addNumber(entry, payload.size());
    entry += payload;
    return entry;
}

std::optional<std::string_view> unpackDatabaseEntry(std::string_view entry, std::string_view key,
                                                    std::string_view library) {
    Reader reader(entry);
    const bool headerMatches =
        reader.take(kMagic.size()) == kMagic && reader.text() == key && reader.text() == library;
    const std::string_view digest = reader.text();
    const std::uint64_t size = reader.number();
    if (!reader.ok() || !headerMatches || size != reader.rest().size()) {
        return std::nullopt;
    }
    const std::string_view payload = reader.rest();
    if (digest != digestOf(payload)) {
        return std::nullopt;
    }
    return payload;
}

}  // namespace vorlin
