#pragma once
// Small helpers shared by the host file-system tests.
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace vorlin::testing {

// The whole content of `path`, or nullopt with `error` set when it cannot be opened or read.
inline std::optional<std::string> readWhole(FileSystem& files, std::string_view path,
                                            std::error_code* error = nullptr) {
    OpenResult opened = files.openRead(path);
    if (!opened.file) {
        if (error) {
            *error = opened.error;
        }
        return std::nullopt;
    }
    std::string content(opened.file->size(), '\0');
    const ReadResult read = opened.file->read(1, content);
    if (read.error) {
        if (error) {
            *error = read.error;
        }
        return std::nullopt;
    }
    content.resize(read.bytes);
    return content;
}

}  // namespace vorlin::testing
