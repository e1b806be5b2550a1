#pragma once
// Replaces the running process with another program (execv): the same process id, standard
// streams and environment, so whoever started the first one waits for the second.
#include <string>
#include <system_error>
#include <vector>

namespace vorlin::host {

// Runs `program` (an absolute path; never looked up in PATH) with `arguments` as its argv,
// argv[0] included. Returns only when the program could not be started, with the reason.
std::error_code replaceProcessWith(const std::string& program,
                                   const std::vector<std::string>& arguments);

}  // namespace vorlin::host
