#pragma once
// What the window shows about one file, computed without Qt: every signature found with its read
// window and text width, every generic monitoring word found (Super-Detective's), the file's
// size, and the program named the way the explain command names it (the last signature hit in
// reading order wins; generic words name none).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/limits.h"
#include "engine/matcher.h"
#include "platform/file_system.h"

namespace vorlin::fileprobe {

struct ReportRow {
    std::string signature;  // printable: control bytes and invalid UTF-8 escaped
    std::uint64_t windowNumber;
    std::string textKind;  // "8-bit text", "16-bit text" or "generic word"
    bool operator==(const ReportRow&) const = default;
};

struct FileReport {
    bool readable = false;  // false: the file could not be opened; nothing else is set
    std::string problem;    // why it could not be read (whole), empty when it could
    std::uint64_t size = 0;
    std::vector<ReportRow> rows;  // every hit, in reading order
    // "File determined to be part of ...", the unknown-program text when only generic words (or a
    // signature too short to name) were found, or that nothing was found.
    std::string explanation;
};

// Reads the file once, looking for every signature in wide and plain form and for the generic
// words, as Super-Detective does; the explanation comes from the last signature hit, as the
// explain command names it.
FileReport reportOnFile(FileSystem& files, const Matcher& matcher, std::string_view pathText,
                        std::size_t windowSize = kReadWindowSize);

// "1,234,567 bytes".
std::string sizeText(std::uint64_t bytes);

}  // namespace vorlin::fileprobe
