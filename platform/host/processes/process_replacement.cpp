/*
 * Builds a null-terminated argv of pointers into `arguments` and calls execv; the return is
 * reached only when exec failed, with errno turned into an error code.
 */
#include "platform/host/processes/process_replacement.h"

#include <unistd.h>

#include <cerrno>

namespace vorlin::host {

std::error_code replaceProcessWith(const std::string& program,
                                   const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    return {errno, std::generic_category()};
}

}  // namespace vorlin::host
