#include "tools/fileprobe/searching/read_problem.h"

#include <string_view>

namespace vorlin::fileprobe {
namespace {

// The reason given for a FIFO, socket or device, which the file system refuses to open.
constexpr std::string_view kNotRegularFile = "not a regular file";

}  // namespace

std::string readProblemText(std::error_code error) {
    // The file system refuses FIFOs, sockets and devices with this code.
    if (error == std::errc::not_supported) {
        return std::string(kNotRegularFile);
    }
    return error.message();
}

}  // namespace vorlin::fileprobe
