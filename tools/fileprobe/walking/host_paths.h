#pragma once
// Host paths (bytes, "/" separated) as the engine's file system wants them: absolute path texts
// in which a backslash inside a name is shown as U+F05C (see platform/host/files/path_mapping.h).
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace vorlin::fileprobe {

// The path text that names an absolute host path.
std::string pathTextForHostPath(std::string_view absoluteHostPath);

struct ResolvedHostPath {
    std::string hostPath;  // absolute, links and "." / ".." resolved
    std::error_code error;
};

// Resolves a path as the user gave it (relative to the working folder, possibly through links).
ResolvedHostPath resolveHostPath(std::string_view given);

// The host folder that holds the running executable; nullopt when it cannot be found.
std::optional<std::string> executableFolder();

}  // namespace vorlin::fileprobe
