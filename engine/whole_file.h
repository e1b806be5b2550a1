#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/file_system.h"

namespace vorlin {

struct WholeFile {
    std::string bytes;
    std::error_code error;  // open or read failure; file_too_large past the limit
};

// Reads a whole (small) file; files larger than `maxBytes` are refused, not cut.
WholeFile readWholeFile(FileSystem& files, std::string_view path, std::uint64_t maxBytes);

// Reads at most `maxBytes` from the start of a file, whatever its size.
WholeFile readFileStart(FileSystem& files, std::string_view path, std::size_t maxBytes);

// A file of the program folder: the folder, a backslash and the name.
std::string programFile(std::string_view programFolder, std::string_view name);

}  // namespace vorlin
