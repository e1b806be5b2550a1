#include "tools/fileprobe/walking/path_list_input.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>

namespace vorlin::fileprobe {

bool readPathList(std::istream& input, bool nullSeparated, std::vector<std::string>& paths) {
    const char separator = nullSeparated ? '\0' : '\n';
    for (std::string name; std::getline(input, name, separator);) {
        if (!name.empty()) {
            paths.push_back(std::move(name));
        }
    }
    return input.eof() && !input.bad();
}

std::error_code readPathListFile(const std::string& listPath, bool nullSeparated,
                                 std::vector<std::string>& paths) {
    const int file = ::open(listPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        return {errno, std::generic_category()};
    }
    // Read here rather than through a file stream, which keeps no errno: a folder opens, and
    // only its read says why it is no list.
    std::string bytes;
    char buffer[64 * 1024];
    std::error_code error;
    for (;;) {
        const ssize_t got = ::read(file, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            error = {errno, std::generic_category()};
        }
        if (got <= 0) {
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(file);
    if (!error) {
        std::istringstream input(std::move(bytes));
        readPathList(input, nullSeparated, paths);
    }
    return error;
}

}  // namespace vorlin::fileprobe
