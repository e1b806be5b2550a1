/*
 * Encodes and decodes the helper protocol's pieces: fixed-width little-endian integers,
 * length-prefixed records, name chains, the helper's limit arguments and each Reason's text.
 * record and encodeChain build bytes with putU32. decodeChain reads them back with getU32 and
 * checks each length against what remains, so the writer on one side and the reader on the other
 * must stay in step.
 */
#include "archive_reader/protocol/archive_protocol.h"

#include <charconv>

namespace vorlin::archive {

std::string_view reasonText(Reason reason) {
    switch (reason) {
        case Reason::kNone:
            return "searched";
        case Reason::kEncrypted:
            return "encrypted";
        case Reason::kTooLarge:
            return "larger than the member limit";
        case Reason::kTooDeep:
            return "deeper than the depth limit";
        case Reason::kTooManyMembers:
            return "past the member limit";
        case Reason::kScanSizeLimit:
            return "past the limit on expanded bytes";
        case Reason::kUnsupported:
            return "a compression method that cannot be read";
        case Reason::kDamaged:
            return "damaged";
        case Reason::kHelperFailed:
            return "the archive reader failed";
        case Reason::kTimedOut:
            return "the archive reader ran out of time";
    }
    // Reached only for a value outside the named enumerators, such as a reason byte read off the
    // wire that no case covers.
    return "not searched";
}

// Writes the least significant byte first: 0x01020304 appends 04 03 02 01.
void putU32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
    }
}

void putU64(std::string& out, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
    }
}

// Reassembles from the fourth byte down, undoing putU32's order; the caller must pass at least
// four bytes, since the indexing is unchecked.
std::uint32_t getU32(std::string_view bytes) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
    }
    return value;
}

std::uint64_t getU64(std::string_view bytes) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
    }
    return value;
}

// This order is the order limitsFromArguments assigns back into Limits, so the two must change
// together.
std::vector<std::string> helperArguments(const Limits& limits) {
    std::vector<std::string> out;
    for (const std::uint64_t value : {limits.maxScanSize, limits.maxFileSize, limits.maxFiles,
                                      limits.maxRecursion, limits.cpuSeconds}) {
        out.push_back(std::to_string(value));
    }
    return out;
}

std::optional<Limits> limitsFromArguments(const std::vector<std::string_view>& arguments) {
    // Exactly five decimal numbers; any other count is malformed.
    if (arguments.size() != 5) {
        return std::nullopt;
    }
    std::uint64_t values[5];
    for (std::size_t i = 0; i < 5; ++i) {
        const std::string_view text = arguments[i];
        const auto [end, error] =
            std::from_chars(text.data(), text.data() + text.size(), values[i]);
        // Rejects empty text, a sign or blank, trailing characters such as "12x", and values
        // beyond 64 bits, which from_chars reports as out of range.
        if (error != std::errc() || end != text.data() + text.size()) {
            return std::nullopt;
        }
    }
    return Limits{values[0], values[1], values[2], values[3], values[4]};
}

std::string record(char type, std::string_view payload) {
    std::string out(1, type);
    putU32(out, static_cast<std::uint32_t>(payload.size()));
    out.append(payload);
    return out;
}

std::string encodeChain(const NameChain& chain) {
    std::string out;
    putU32(out, static_cast<std::uint32_t>(chain.size()));
    for (const std::string& name : chain) {
        putU32(out, static_cast<std::uint32_t>(name.size()));
        out.append(name);
    }
    return out;
}

std::optional<NameChain> decodeChain(std::string_view bytes) {
    if (bytes.size() < 4) {
        return std::nullopt;
    }
    // A count of zero gives an empty chain, and bytes after the last name are left unread rather
    // than rejected: 01 00 00 00 03 00 00 00 'a' 'b' 'c' decodes to the one name "abc".
    const std::uint32_t count = getU32(bytes);
    bytes.remove_prefix(4);
    NameChain chain;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (bytes.size() < 4) {
            return std::nullopt;
        }
        const std::uint32_t length = getU32(bytes);
        bytes.remove_prefix(4);
        if (bytes.size() < length) {
            return std::nullopt;
        }
        chain.emplace_back(bytes.substr(0, length));
        bytes.remove_prefix(length);
    }
    return chain;
}

}  // namespace vorlin::archive
