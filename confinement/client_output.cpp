/*
 * Writes the whole reply to standard output, looping over partial writes until every byte is out
 * or a write fails.
 */
#include "confinement/client_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace vorlin::confinement {

bool writeToClient(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        // A write interrupted by a signal before writing anything is simply retried.
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // A zero-byte write also counts as failure, so the loop cannot spin forever.
        if (written <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace vorlin::confinement
