#pragma once
// --files-from: the names of a list file or of standard input, one a line or NUL-terminated.
#include <istream>
#include <string>
#include <vector>

namespace vorlin::fileprobe {

// Appends each name of `input` to `paths`. Names end in a line feed, or in NUL when
// `nullSeparated`; the last one may end at the end of the input; empty names are passed over.
// Returns false when reading failed.
bool readPathList(std::istream& input, bool nullSeparated, std::vector<std::string>& paths);

}  // namespace vorlin::fileprobe
