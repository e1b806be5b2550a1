#pragma once
// Starts a program with its arguments, without a shell and without waiting for it: it is not
// this program's child, so it needs no reaping and outlives this program.
#include <string>
#include <vector>

namespace vorlin::host {

// `arguments` begins with the program's absolute path. False when it could not be started.
bool startDetached(const std::vector<std::string>& arguments);

}  // namespace vorlin::host
