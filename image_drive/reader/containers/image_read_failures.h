#pragma once
// Reads of an image's bytes that failed: a piece cut short since it was opened, a container whose
// library could not read a chunk or grain, an E01 chunk whose checksum does not match. A failed
// read fails the file (or folder, or file system) that asked for those bytes; the record here also
// lets the reader tell a file system it could not read from an image that holds none.
#include <tsk/libtsk.h>

#include <cstdint>
#include <string>

namespace vorlin::image {

struct ImageReadFailures {
    std::uint64_t count = 0;
    std::string first;  // what the first failed read was, for the user

    // Counts one failure and sets libtsk's error to it, for the caller of the read.
    void note(const std::string& what, TSK_OFF_T offset) {
        const std::string text = what + " at byte " + std::to_string(offset) + " of the image";
        if (count++ == 0) {
            first = text;
        }
        tsk_error_reset();
        tsk_error_set_errno(TSK_ERR_IMG_READ);
        tsk_error_set_errstr("%s", text.c_str());
    }
};

}  // namespace vorlin::image
