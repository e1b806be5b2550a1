#include "engine/signature_database.h"

#include "engine/limits.h"
#include "engine/text_lines.h"
#include "engine/texts.h"
#include "engine/whole_file.h"

namespace vorlin {

std::optional<SignatureDatabase> parseSignatureDatabase(std::string_view bytes) {
    std::vector<std::string> lines = splitLines(bytes);
    if (lines.size() < 2) {
        return std::nullopt;  // empty, or the release date alone
    }
    SignatureDatabase database;
    database.releaseDate = std::move(lines.front());
    database.signatures.assign(std::make_move_iterator(lines.begin() + 1),
                               std::make_move_iterator(lines.end()));
    return database;
}

DatabaseLoad loadSignatureDatabaseFrom(FileSystem& files, std::string_view path) {
    DatabaseLoad load;
    // The problem names the file as its host knows it: "/opt/vorlin/Vorlin.dat", not the program
    // folder joined to the name with a backslash.
    const std::string shownPath = files.hostPath(path).value_or(std::string(path));
    WholeFile file = readWholeFile(files, path, kMaxDatabaseBytes);
    if (file.error) {
        load.problem = shownPath + ": " + file.error.message();
        return load;
    }
    load.database = parseSignatureDatabase(file.bytes);
    if (!load.database) {
        // A file saved with Unix line ends is one long line here: say so rather than leave the
        // user to guess why a full file holds "no signature".
        const bool lineFeedsOnly = file.bytes.find('\n') != std::string::npos &&
                                   file.bytes.find('\r') == std::string::npos;
        load.problem =
            shownPath + ": " +
            std::string(lineFeedsOnly ? texts::kLineFeedOnlyDatabase : texts::kNoSignatureLine);
    }
    return load;
}

DatabaseLoad loadSignatureDatabase(FileSystem& files, std::string_view programFolder) {
    return loadSignatureDatabaseFrom(files, programFile(programFolder, texts::kDatabaseFileName));
}

std::string supportedProgramsText(std::size_t signatureCount) {
    return " " + std::to_string(static_cast<long long>(signatureCount) - 1) + "+";
}

}  // namespace vorlin
