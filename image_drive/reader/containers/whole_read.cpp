/*
 * Reads a whole buffer with pread, which leaves the descriptor's file offset unchanged, looping
 * over short reads.
 */
#include "image_drive/reader/containers/whole_read.h"

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>

namespace vorlin::image {

bool readWholeAt(int fd, void* into, std::size_t length, std::uint64_t at) {
    auto* bytes = static_cast<char*>(into);
    std::size_t done = 0;
    while (done < length) {
        const ssize_t got = ::pread(fd, bytes + done, length - done, static_cast<off_t>(at + done));
        // An interrupted call is retried; a return of 0 means the file ended first.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace vorlin::image
