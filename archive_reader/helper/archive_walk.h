#pragma once
// The helper's walk of one outer file with libarchive: its members, and the members of members
// that are archives in turn, each streamed to the client as records (archive_protocol.h) or named
// as not searched. Nesting is an explicit stack of open archives, never recursion on the input's
// depth; an archive inside another is read from a copy of its bytes in memory, which counts
// towards the limit on expanded bytes, so the copies together never exceed that limit.
#include <functional>
#include <string_view>

#include "archive_reader/protocol/archive_protocol.h"

namespace vorlin::archive {

// Where the records go; false when the client is gone (the walk then stops).
using RecordWriter = std::function<bool(std::string_view record)>;

// Reads the outer file open at `descriptor` (read from its start, seeking as the format needs).
// Returns whether it was read as an archive; a plain file yields no record at all.
bool walkArchive(int descriptor, const Limits& limits, const RecordWriter& write);

// Readies the library's lazy first uses (the locale's character conversions) before the helper
// is confined.
void prepareArchiveLibrary();

}  // namespace vorlin::archive
