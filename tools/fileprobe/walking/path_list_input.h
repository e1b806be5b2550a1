#pragma once
// --files-from: the names of a list file or of standard input, one a line or NUL-terminated.
#include <istream>
#include <string>
#include <system_error>
#include <vector>

namespace vorlin::fileprobe {

// Appends each name of `input` to `paths`. Names end in a line feed, or in NUL when
// `nullSeparated`; the last one may end at the end of the input; empty names are passed over.
// Returns false when reading failed.
bool readPathList(std::istream& input, bool nullSeparated, std::vector<std::string>& paths);

// The same for the list file at the host path `listPath`; the error says why it could not be
// opened or read (a missing file, a folder, a read error).
std::error_code readPathListFile(const std::string& listPath, bool nullSeparated,
                                 std::vector<std::string>& paths);

}  // namespace vorlin::fileprobe
