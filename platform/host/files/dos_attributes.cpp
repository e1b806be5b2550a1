/*
 * Reads the DOS attribute bits a host file keeps in an extended attribute and parses their "0x..."
 * text form. readDosAttributes first tries a small stack buffer. Only when the value is larger
 * does it ask for the size and read again into a capped heap buffer. Each read retries on EINTR. A
 * value in another form yields zero bits but still counts as readable, as do errors meaning the
 * attribute is absent or unsupported.
 */
#include "platform/host/files/dos_attributes.h"

#include <sys/xattr.h>

#include <cerrno>
#include <vector>

namespace vorlin::host {
namespace {

// Wine writes a few bytes; Samba's blob after the text is well under this.
constexpr std::size_t kUsualValueSize = 256;
// Larger values are not in a format we read; do not allocate for them.
constexpr std::size_t kLargestValueSize = 4096;
// Eight hex digits fill 32 bits, so a ninth digit is refused rather than overflowing bits.
constexpr std::size_t kMostHexDigits = 8;

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

ssize_t getAttribute(const std::string& path, bool followLink, char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t length = followLink
                                   ? ::getxattr(path.c_str(), kDosAttributeName, buffer, size)
                                   : ::lgetxattr(path.c_str(), kDosAttributeName, buffer, size);
        if (length >= 0 || errno != EINTR) {
            return length;
        }
    }
}

bool meansNoAttribute(int error) {
    // ERANGE arrives here only when the value grew between the size query and the final read; it
    // then counts as absent, not unreadable.
    return error == ENODATA || error == ENOTSUP || error == ERANGE;
}

}  // namespace

std::optional<unsigned> parseDosAttributes(std::string_view value) {
    if (value.size() < 3 || value[0] != '0' || (value[1] != 'x' && value[1] != 'X')) {
        return std::nullopt;
    }
    unsigned bits = 0;
    std::size_t digits = 0;
    std::size_t i = 2;
    for (; i < value.size() && hexValue(value[i]) >= 0; ++i, ++digits) {
        if (digits == kMostHexDigits) {
            return std::nullopt;
        }
        bits = bits * 16 + static_cast<unsigned>(hexValue(value[i]));
    }
    // Only a NUL may follow the digits, as before a Samba blob: "0x20\0..." gives 0x20, while
    // "0x20z" or "0x" gives nullopt.
    if (digits == 0 || (i < value.size() && value[i] != '\0')) {
        return std::nullopt;
    }
    return bits;
}

DosAttributeReading readDosAttributes(const std::string& hostPath, bool followLink) {
    char buffer[kUsualValueSize];
    ssize_t length = getAttribute(hostPath, followLink, buffer, sizeof buffer);
    if (length >= 0) {
        return {parseDosAttributes(std::string_view(buffer, length)).value_or(0), true};
    }
    if (errno != ERANGE) {
        return {0, meansNoAttribute(errno)};
    }
    const ssize_t needed = getAttribute(hostPath, followLink, nullptr, 0);
    // A value over the cap is readable but skipped with zero bits.
    if (needed < 0 || static_cast<std::size_t>(needed) > kLargestValueSize) {
        return {0, needed >= 0 || meansNoAttribute(errno)};
    }
    std::vector<char> large(static_cast<std::size_t>(needed));
    length = getAttribute(hostPath, followLink, large.data(), large.size());
    if (length < 0) {
        return {0, meansNoAttribute(errno)};
    }
    return {parseDosAttributes(std::string_view(large.data(), length)).value_or(0), true};
}

}  // namespace vorlin::host
