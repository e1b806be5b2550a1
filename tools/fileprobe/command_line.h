#pragma once
// The options of the command-line scanner.
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vorlin::fileprobe {

struct CommandLine {
    bool superDetective = false;          // --super
    bool reportClean = false;             // --all
    bool help = false;                    // --help
    bool version = false;                 // --version
    bool noCache = false;                 // --no-cache
    std::optional<std::string> database;  // --database FILE, or --database=FILE
    std::vector<std::string> paths;       // everything else; all of it after "--"
};

struct ParsedCommandLine {
    std::optional<CommandLine> commandLine;
    std::string error;  // set when commandLine is not
};

// `arguments` leaves out the program name.
ParsedCommandLine parseCommandLine(std::span<const std::string> arguments);

std::string usageText();

}  // namespace vorlin::fileprobe
