/*
 * Parses fileprobe's arguments in one pass. Flags set fields of CommandLine, --database takes the
 * next argument or the text after '=', and every other argument becomes a path. The first unknown
 * option, or a --database with nothing after it, ends parsing with a message and no CommandLine.
 */
#include "tools/fileprobe/command_line.h"

#include <string_view>

namespace vorlin::fileprobe {
namespace {

constexpr std::string_view kDatabaseOption = "--database";

ParsedCommandLine failure(std::string message) {
    return {std::nullopt, std::move(message)};
}

}  // namespace

ParsedCommandLine parseCommandLine(std::span<const std::string> arguments) {
    CommandLine line;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // A lone "-" is a path: there is no reading from standard input.
        if (optionsEnded || argument.size() < 2 || argument.front() != '-') {
            // Any argument shorter than two characters or not starting with '-' is a path, as is
            // every argument after "--". There are no short options here, so an argument like "-x"
            // is reported as unknown.
            line.paths.push_back(argument);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--super") {
            line.superDetective = true;
        } else if (argument == "--all") {
            line.reportClean = true;
        } else if (argument == "--help") {
            line.help = true;
        } else if (argument == "--version") {
            line.version = true;
        } else if (argument == "--no-cache") {
            line.noCache = true;
        } else if (argument == kDatabaseOption) {
            // When --database is the last argument there is no file to take. Otherwise the next
            // argument is taken even if it begins with '-', and i moves past it.
            if (i + 1 == arguments.size()) {
                return failure("option '--database' needs a file");
            }
            line.database = arguments[++i];
        } else if (argument.starts_with(std::string(kDatabaseOption) + "=")) {
            line.database = argument.substr(kDatabaseOption.size() + 1);
        } else {
            return failure("unknown option '" + argument + "'");
        }
    }
    // Paths keep their command-line order, and the error string stays empty on success.
    return {std::move(line), {}};
}

std::string usageText() {
    return "Usage: fileprobe [OPTION]... PATH...\n"
           "Search files for the spy programs of Vorlin's signature database.\n"
           "Folders are searched recursively; links to folders are not followed.\n"
           "Without arguments, opens the Scan Single File window.\n"
           "\n"
           "  --super          Super-Detective: also look for each signature as 16-bit text\n"
           "                   and for the generic monitoring words\n"
           "  --database FILE  use FILE instead of Vorlin.dat in fileprobe's own folder\n"
           "  --all            also print \"PATH: OK\" for every file without findings\n"
           "  --no-cache       compile the signatures even when a compiled copy is kept\n"
           "  --help           show this help and exit\n"
           "  --version        show the version and exit\n"
           "\n"
           "Output: \"PATH: Found SIGNATURE\" once per program and file, \"PATH: Suspicious "
           "WORD\"\n"
           "once per generic word and file (--super), on standard output; unreadable files,\n"
           "skipped entries and a summary on standard error.\n"
           "Exit status: 0 nothing found, 1 something found, 2 an error (also when something\n"
           "was found).\n";
}

}  // namespace vorlin::fileprobe
