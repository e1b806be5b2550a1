#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/file_system.h"

namespace vorlin {

// The signature database: a release-date line, then one signature per line, taken verbatim
// (letter case, blanks at either end and empty lines kept).
struct SignatureDatabase {
    std::string releaseDate;
    std::vector<std::string> signatures;  // never empty
};

// Parses the bytes of a database file; nullopt when it holds no signature line.
std::optional<SignatureDatabase> parseSignatureDatabase(std::string_view bytes);

struct DatabaseLoad {
    std::optional<SignatureDatabase> database;
    std::string problem;  // why the load failed, for logs and the command-line scanner
};

// Reads "<programFolder>\Vorlin.dat".
DatabaseLoad loadSignatureDatabase(FileSystem& files, std::string_view programFolder);
// Reads a database from any path (the command-line scanner's --database).
DatabaseLoad loadSignatureDatabaseFrom(FileSystem& files, std::string_view path);

// The text the About window appends to "Spy Programs Supported:": a blank, the number of
// signatures less one, and "+".
std::string supportedProgramsText(std::size_t signatureCount);

}  // namespace vorlin
