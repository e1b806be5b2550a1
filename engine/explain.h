#pragma once
// Naming the spy program a file belongs to, before the user decides to erase it.
#include <optional>
#include <string>
#include <string_view>

#include "engine/limits.h"
#include "engine/matcher.h"
#include "platform/file_system.h"

namespace vorlin {

// True when the path contains "user.dat" or "system.dat" anywhere, letter case ignored: such a
// file is refused before anything is read.
bool namesRegistryFile(std::string_view path);

// True when the path is exactly one of the two registry paths: such an entry is never deleted.
bool isRegistryPath(std::string_view path);

// Reads the file in read windows and looks for every signature in wide and plain form; every hit
// replaces the explanation, so the last hit in reading order names the program. Gives the
// unknown-program text when nothing was found. A file that cannot be opened is one empty window.
std::string explainFile(FileSystem& files, WindowScanner& scanner, std::string_view path,
                        std::size_t windowSize = kReadWindowSize);

// The explanation named by the text of the last hit in reading order (all forms searched), or
// the unknown-program text when there was none.
std::string explanationForLastHit(std::optional<std::string_view> lastHitText);

// The question asked before erasing: the explanation and the advice, joined by carriage returns.
std::string eraseQuestion(std::string_view explanation);

}  // namespace vorlin
