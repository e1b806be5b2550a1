/*
 * Scans each argument after the program name. A help flag returns at once, while a version flag is
 * only remembered, so "-V -h" still asks for help.
 */
#include "app/StartArguments.h"

namespace vorlin {

StartRequest startRequest(int argc, const char* const* argv) {
    StartRequest request = StartRequest::Windows;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            return StartRequest::Help;
        }
        if (argument == "--version" || argument == "-V") {
            request = StartRequest::Version;
        }
    }
    return request;
}

}  // namespace vorlin
