/*
 * Writes the --json lines. file() turns each FileResult into one object line, and finish() writes
 * the summary line. Both use ordered_json, so keys keep the order they were added in. Byte strings
 * go through putBytes, which falls back to a quoted name plus base64 when they are not valid
 * UTF-8. Each file line passes through terminalSafeJson before it is written.
 */
#include "tools/fileprobe/printing/json_output.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "tools/fileprobe/printing/line_escaping.h"

namespace vorlin::fileprobe {
namespace {

using json = nlohmann::ordered_json;

// Puts `bytes` under `key`: as they are when they are valid UTF-8, or else as the line output's
// quoted form of the name with the raw bytes in base64 under "<key>_base64".
void putBytes(json& object, const std::string& key, std::string_view bytes) {
    if (isValidUtf8(bytes)) {
        object[key] = std::string(bytes);
    } else {
        object[key] = quoteName(bytes);
        object[key + "_base64"] = base64(bytes);
    }
}

// The serialized object with C1 controls (U+0080 to U+009F) and bidirectional controls written
// as \u escapes: the library writes them as they stand, and a terminal that shows the line acts
// on them (CSI, OSC) or reorders what follows. They occur only inside strings, where an escape
// means the same character.
std::string terminalSafeJson(const json& object) {
    const std::string text = object.dump();
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        unsigned codePoint = 0;
        std::size_t length = 0;
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            codePoint = static_cast<unsigned char>(text[i + 1]);
            length = 2;
        } else if (isBidiControl(text, i)) {
            length = c == 0xD8 ? 2 : 3;
            codePoint = length == 2 ? 0x061C
                                    : ((c & 0x0Fu) << 12) |
                                          ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6) |
                                          (static_cast<unsigned char>(text[i + 2]) & 0x3Fu);
        }
        if (length == 0) {
            out += text[i];
            continue;
        }
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\u%04x", codePoint);
        out += escaped;
        i += length - 1;
    }
    return out;
}

std::string_view statusText(FileStatus status) {
    switch (status) {
        case FileStatus::Searched:
            return "searched";
        case FileStatus::Unreadable:
            return "unreadable";
        case FileStatus::Skipped:
            break;
    }
    // Skipped falls out of the switch to this return, as does any value that no case names.
    return "skipped";
}

}  // namespace

std::string base64(std::string_view bytes) {
    constexpr std::string_view kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Each started group of three bytes makes four characters: 4 bytes reserve (4+2)/3*4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t left = bytes.size() - i;
        std::uint32_t group = static_cast<unsigned char>(bytes[i]) << 16;
        if (left > 1) {
            group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        }
        if (left > 2) {
            group |= static_cast<unsigned char>(bytes[i + 2]);
        }
        out += kAlphabet[(group >> 18) & 63];
        out += kAlphabet[(group >> 12) & 63];
        // A short last group pads with '=': "M" (0x4D) gives "TQ==".
        out += left > 1 ? kAlphabet[(group >> 6) & 63] : '=';
        out += left > 2 ? kAlphabet[group & 63] : '=';
    }
    return out;
}

void JsonOutput::file(const FileResult& result) {
    // With quiet, a file without findings is dropped unless it was unreadable, so skipped files
    // without findings never appear.
    if (quiet_ && result.findings.empty() && result.status != FileStatus::Unreadable) {
        return;
    }
    json object = json::object();
    object["type"] = "file";
    putBytes(object, "path", result.path);
    object["status"] = statusText(result.status);
    if (result.status != FileStatus::Searched) {
        putBytes(object, "reason", result.reason);
    }
    // Unreadable files still carry a findings array, possibly empty; skipped ones carry none.
    if (result.status != FileStatus::Skipped) {
        json findings = json::array();
        for (const FoundItem& item : result.findings) {
            json finding = json::object();
            // The key follows the kind, so a fallback key becomes word_base64 or signature_base64.
            putBytes(finding, item.kind == HitKind::Generic ? "word" : "signature", item.text);
            finding["form"] = formText(item.kind);
            findings.push_back(std::move(finding));
        }
        object["findings"] = std::move(findings);
    }
    out_ << terminalSafeJson(object) << '\n';
}

void JsonOutput::finish(const Totals& totals, double seconds) {
    // No summary is written, but the flush still pushes out the file lines already written.
    if (quiet_) {
        out_.flush();
        return;
    }
    json summary = {
        {"type", "summary"},
        {"files_scanned", totals.filesScanned},
        {"bytes_scanned", totals.bytesScanned},
        {"files_with_findings", totals.filesWithFindings},
        {"skipped", totals.skipped},
        {"errors", totals.errors},
        {"seconds", seconds},
    };
    // The database and watch fields come after the counts, and only when the totals hold them.
    if (totals.database) {
        json database;
        putBytes(database, "path", totals.database->hostPath);
        putBytes(database, "release_date", totals.database->releaseDate);
        database["signatures"] = totals.database->signatures;
        summary["database"] = database;
    }
    if (totals.watch) {
        summary["folders_watched"] = totals.watch->foldersWatched;
        summary["folders_not_watched"] = totals.watch->foldersNotWatched;
        summary["queue_overflows"] = totals.watch->queueOverflows;
    }
    out_ << summary.dump() << '\n';
    out_.flush();
}

}  // namespace vorlin::fileprobe
