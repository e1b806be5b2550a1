#pragma once
// The options of the command-line scanner. Each option is one row of the table in
// command_line.cpp; a new option adds a field here and a row there.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vorlin::fileprobe {

struct CommandLine {
    bool superDetective = false;              // --super
    bool reportClean = false;                 // --all
    bool help = false;                        // -h, --help
    bool version = false;                     // -V, --version
    bool quiet = false;                       // -q, --quiet
    bool json = false;                        // --json
    bool nullSeparated = false;               // -0, --null: names in --files-from end in NUL
    bool window = false;                      // --window, or no arguments at all
    bool noCache = false;                     // --no-cache
    bool watch = false;                       // --watch: the paths are folders to watch
    bool notify = false;                      // --notify: desktop notifications of a watch
    std::optional<unsigned> jobs;             // -j, --jobs N; unset: one per processor
    std::optional<std::string> database;      // --database FILE
    std::optional<std::string> cacheDir;      // --cache-dir DIR: the compiled databases' folder
    std::optional<std::string> filesFrom;     // -f, --files-from FILE ("-": standard input)
    std::optional<std::string> log;           // --log FILE
    std::optional<std::string> image;         // --image IMAGE: the paths are inside IMAGE
    std::vector<std::string> excludes;        // --exclude GLOB, on the names of files
    std::vector<std::string> excludeFolders;  // --exclude-dir GLOB, on the names of folders
    std::vector<std::string> paths;           // everything else; all of it after "--"
    // Archives (archive_reader/): --no-archives searches their bytes only; the limits of one
    // outer file, unset for the defaults of archive_protocol.h.
    bool noArchives = false;
    std::optional<std::uint64_t> maxScanSize;   // --max-scansize N[K|M|G]: expanded bytes
    std::optional<std::uint64_t> maxFileSize;   // --max-filesize N[K|M|G]: bytes of one member
    std::optional<std::uint64_t> maxFiles;      // --max-files N: members
    std::optional<std::uint64_t> maxRecursion;  // --max-recursion N: archives inside archives
};

struct ParsedCommandLine {
    std::optional<CommandLine> commandLine;
    std::string error;  // set when commandLine is not
};

// `arguments` leaves out the program name. Long options take their value as the next argument
// or after "="; short ones as the next argument or glued on ("-fLIST"); short flags may be
// grouped ("-q0").
ParsedCommandLine parseCommandLine(std::span<const std::string> arguments);

// What the command line asks for: the help and the version win over everything else, then a
// watch, then the window (on the files given), else a search.
enum class ProgramMode { Help, Version, Watch, Window, Search };
ProgramMode programMode(const CommandLine& line);

// The whole help of --help; its first lines alone, the synopsis; and the line that points to
// the help after a usage error.
std::string usageText();
std::string synopsisText();
std::string tryHelpText();

// Every option as it may be written: "--super", "-q", "--quiet", ... (for the completion and
// the documentation checks).
std::vector<std::string> optionSpellings();

}  // namespace vorlin::fileprobe
