#include "tools/fileprobe/printing/line_escaping.h"

#include <optional>

namespace vorlin::fileprobe {
namespace {

bool isContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// Length of the valid UTF-8 sequence that starts at `i`, or 0. Overlong forms, surrogates and
// code points past U+10FFFF are invalid.
std::size_t utf8SequenceLength(std::string_view bytes, std::size_t i) {
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[i + k]); };
    const unsigned char lead = at(0);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (i + length > bytes.size() || at(1) < low || at(1) > high) {
        return 0;
    }
    for (std::size_t k = 2; k < length; ++k) {
        if (!isContinuation(at(k))) {
            return 0;
        }
    }
    return length;
}

// U+0080 to U+009F, encoded C2 80 to C2 9F: control characters a terminal may act on.
bool isC1Control(std::string_view bytes, std::size_t i) {
    return static_cast<unsigned char>(bytes[i]) == 0xC2 &&
           static_cast<unsigned char>(bytes[i + 1]) <= 0x9F;
}

}  // namespace

bool isBidiControl(std::string_view bytes, std::size_t i) {
    const auto at = [&](std::size_t k) {
        return i + k < bytes.size() ? static_cast<unsigned char>(bytes[i + k]) : 0;
    };
    if (at(0) == 0xD8) {
        return at(1) == 0x9C;  // U+061C
    }
    if (at(0) != 0xE2) {
        return false;
    }
    // U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069
    return (at(1) == 0x80 &&
            (at(2) == 0x8E || at(2) == 0x8F || (at(2) >= 0xAA && at(2) <= 0xAE))) ||
           (at(1) == 0x81 && at(2) >= 0xA6 && at(2) <= 0xA9);
}

namespace {

void appendHexEscape(std::string& out, unsigned char c) {
    constexpr std::string_view kDigits = "0123456789ABCDEF";
    out += "\\x";
    out += kDigits[c >> 4];
    out += kDigits[c & 0x0F];
}

// What a name's byte at `i` is for quoting: part of a character printed as it stands, a single
// quote, or a byte that must be escaped. `length` is how many bytes the step covers.
enum class ByteClass { Plain, Quote, Escaped };

ByteClass classify(std::string_view bytes, std::size_t i, std::size_t& length) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    length = 1;
    if (c < 0x80) {
        if (c == '\'') {
            return ByteClass::Quote;
        }
        return c < 0x20 || c == 0x7F ? ByteClass::Escaped : ByteClass::Plain;
    }
    const std::size_t sequence = utf8SequenceLength(bytes, i);
    if (sequence == 0) {
        return ByteClass::Escaped;
    }
    length = sequence;
    // A bidirectional control reorders what a terminal shows after it: "exe.txt" may read as
    // "txt.exe".
    return (sequence == 2 && isC1Control(bytes, i)) || isBidiControl(bytes, i) ? ByteClass::Escaped
                                                                               : ByteClass::Plain;
}

void appendEscape(std::string& out, unsigned char c) {
    switch (c) {
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            appendHexEscape(out, c);
    }
}

}  // namespace

bool isValidUtf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        const std::size_t length = utf8SequenceLength(bytes, i);
        if (length == 0) {
            return false;
        }
        i += length;
    }
    return true;
}

std::string quoteName(std::string_view bytes) {
    bool asItStands = !bytes.empty();
    for (std::size_t i = 0, length = 0; asItStands && i < bytes.size(); i += length) {
        asItStands = classify(bytes, i, length) == ByteClass::Plain;
    }
    if (asItStands) {
        return std::string(bytes);
    }
    if (bytes.empty()) {
        return "''";
    }
    // Consecutive bytes of one class share one quoted segment.
    std::string out;
    out.reserve(bytes.size() + 8);
    std::optional<ByteClass> open;
    const auto close = [&] {
        if (open == ByteClass::Plain || open == ByteClass::Escaped) {
            out += '\'';
        }
        open.reset();
    };
    for (std::size_t i = 0, length = 0; i < bytes.size(); i += length) {
        const ByteClass kind = classify(bytes, i, length);
        if (kind != open) {
            close();
            if (kind == ByteClass::Plain) {
                out += '\'';
            } else if (kind == ByteClass::Escaped) {
                out += "$'";
            }
            open = kind;
        }
        switch (kind) {
            case ByteClass::Plain:
                out.append(bytes.substr(i, length));
                break;
            case ByteClass::Quote:
                out += "\\'";
                break;
            case ByteClass::Escaped:
                for (std::size_t k = 0; k < length; ++k) {
                    appendEscape(out, static_cast<unsigned char>(bytes[i + k]));
                }
                break;
        }
    }
    close();
    return out;
}

std::string terminalSafe(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0, length = 0; i < text.size(); i += length) {
        if (classify(text, i, length) == ByteClass::Escaped) {
            for (std::size_t k = 0; k < length; ++k) {
                appendEscape(out, static_cast<unsigned char>(text[i + k]));
            }
        } else {
            out.append(text.substr(i, length));
        }
    }
    return out;
}

}  // namespace vorlin::fileprobe
