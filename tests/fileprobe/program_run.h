#pragma once
// Runs a program to its end and collects what it printed, for tests of the real executable.
#include <string>
#include <vector>

namespace vorlin::fileprobe::testing {

struct ProgramRun {
    int exitCode = -1;  // -1 when it did not exit normally
    std::string out;
    std::string err;
    bool hung = false;  // killed after the guard time; a walk that does not end shows here
};

struct RunSettings {
    std::string input;                  // standard input
    std::vector<std::string> unset;     // environment variables taken away
    std::vector<std::string> assigned;  // "NAME=VALUE" put in
};

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& workingFolder, const RunSettings& settings = {});

// The lines of a text, without their line ends.
std::vector<std::string> linesOf(const std::string& text);

}  // namespace vorlin::fileprobe::testing
