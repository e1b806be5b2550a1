/*
 * Injects faults into the image reader for tests. take() records which request kinds should crash,
 * hang or get garbage. beforeRequest() then checks the kind of each incoming request before it is
 * answered. Without VORLIN_READER_FAULTS, take() accepts nothing, the three kinds stay empty and
 * no fault fires.
 */
#include "platform/image_reader/reader_faults.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/image_reader/image_protocol.h"

namespace vorlin::image {
namespace {

// A request whose kind cannot be read counts as ready, which, like every kind not listed, gives an
// empty name; open and open_entry share the name "open".
std::string_view kindName(std::string_view request) {
    switch (kindOf(request).value_or(Kind::ready)) {
        case Kind::list:
            return "list";
        case Kind::open:
        case Kind::open_entry:
            return "open";
        case Kind::read:
            return "read";
        case Kind::close:
            return "close";
        default:
            return "";
    }
}

// Prefix match: "--crash-on=read" against "--crash-on=" stores "read"; "--crash-on=" alone stores
// an empty value.
bool takeOption(std::string_view argument, std::string_view name, std::string& value) {
    if (argument.substr(0, name.size()) != name) {
        return false;
    }
    value = std::string(argument.substr(name.size()));
    return true;
}

}  // namespace

bool ReaderFaults::take([[maybe_unused]] std::string_view argument) {
#ifdef VORLIN_READER_FAULTS
    return takeOption(argument, "--crash-on=", crashOn_) ||
           takeOption(argument, "--hang-on=", hangOn_) ||
           takeOption(argument, "--garble-on=", garbleOn_);
#else
    (void)&takeOption;
    return false;
#endif
}

void ReaderFaults::beforeRequest(std::string_view request) {
    const std::string_view kind = kindName(request);
    // Returning on an empty name keeps an unset option, also empty, from ever matching.
    if (kind.empty()) {
        return;
    }
    if (kind == crashOn_) {
        std::abort();
    }
    if (kind == hangOn_) {
        for (;;) {
            ::pause();
        }
    }
    if (kind == garbleOn_) {
        // Written straight to standard output, outside the normal reply path; a failed write is
        // ignored.
        const char garbage[] = "\x05\x00\x00\x00\xFFjunk";
        [[maybe_unused]] const ssize_t ignored =
            ::write(STDOUT_FILENO, garbage, sizeof garbage - 1);
    }
}

}  // namespace vorlin::image
