#pragma once
// Starts a program with its arguments, without a shell and without waiting for it: it is not
// this program's child, so it needs no reaping and outlives this program. The one way this
// program starts another that it does not wait for (the opener, the windows' launches, the
// watch's window for a finding).
#include <optional>
#include <string>
#include <vector>

namespace vorlin::host {

// `arguments` begins with the program: a path, or a name without a slash, which is looked up on
// PATH (before the fork). False when it could not be started.
bool startDetached(const std::vector<std::string>& arguments);

// The first executable file named `name` in PATH's folders (an empty entry is the current
// folder); nullopt when there is none.
std::optional<std::string> findOnPath(const std::string& name);

}  // namespace vorlin::host
