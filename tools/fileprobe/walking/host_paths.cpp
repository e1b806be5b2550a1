/*
 * Resolves command-line paths into absolute host paths with realpath and turns those into the
 * engine's path texts. It also finds the running program's folder through /proc/self/exe.
 */
#include "tools/fileprobe/walking/host_paths.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/host/files/path_mapping.h"

namespace vorlin::fileprobe {

std::string pathTextForHostPath(std::string_view absoluteHostPath) {
    return host::textFromHostName(absoluteHostPath);
}

ResolvedHostPath resolveHostPath(std::string_view given) {
    ResolvedHostPath resolved;
    const std::string path(given);
    // With a null buffer, realpath allocates its result, which std::free releases. On failure
    // errno is kept as the error and hostPath stays empty.
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    if (!real) {
        resolved.error = {errno, std::generic_category()};
        return resolved;
    }
    resolved.hostPath = real.get();
    return resolved;
}

std::optional<std::string> executableFolder() {
    std::vector<char> buffer(4096);
    for (;;) {
        // readlink neither null-terminates nor reports truncation. A length that fills the whole
        // buffer may therefore be cut short, so the buffer doubles (4096, 8192, ...) and the call
        // is retried.
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) {
            return std::nullopt;
        }
        if (static_cast<std::size_t>(length) < buffer.size()) {
            std::string executable(buffer.data(), static_cast<std::size_t>(length));
            const std::size_t slash = executable.rfind('/');
            if (slash == std::string::npos) {
                return std::nullopt;
            }
            // "/usr/bin/fileprobe" gives "/usr/bin", and "/fileprobe" gives "/" instead of an
            // empty string.
            return slash == 0 ? std::string("/") : executable.substr(0, slash);
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace vorlin::fileprobe
