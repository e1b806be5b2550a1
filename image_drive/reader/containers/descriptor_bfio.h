#pragma once
// The files of a disk image as the container libraries read them: descriptors the reader opened
// itself, before its confinement, each wrapped in a libbfio handle that reads it with pread.
// Such a handle never opens, writes or closes a file: "opening" it for writing fails, and the
// descriptor stays the caller's.
#include <libbfio.h>

#include <cstdint>
#include <string>

namespace vorlin::image {

// One file of an image, open for reading (close-on-exec), and its size when it was opened.
struct ImageFile {
    int fd = -1;
    std::int64_t size = 0;
};

// Opens a regular file or a disk read-only; anything else (a FIFO, a terminal, a folder) is
// refused, so that a read never waits on another program. `folder` is -1 or the descriptor of
// the folder a relative `path` is opened in. False with `error` set when it cannot.
bool openImageFile(int folder, const char* path, ImageFile& file, std::string& error);

enum class ReadPastEnd {
    fails,             // a file of structures and data: its end is an error
    givesWhatThereIs,  // a text, such as a VMDK's descriptor file
};

// A libbfio handle over `file`; a read that would run past its end fails (or, for a text, gives
// what there is). Null when it cannot be made.
libbfio_handle_t* bfioHandleOver(const ImageFile& file, ReadPastEnd pastEnd = ReadPastEnd::fails);

}  // namespace vorlin::image
