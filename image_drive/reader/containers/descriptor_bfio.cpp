#include "image_drive/reader/containers/descriptor_bfio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace vorlin::image {
namespace {

// What one libbfio handle reads: a descriptor the container's files own, never closed here.
struct DescriptorIo {
    int fd = -1;
    std::int64_t size = 0;
    std::int64_t position = 0;
    bool open = false;
    bool shortAtEnd = false;  // a text: a read past its end gives what there is
};

DescriptorIo* io(intptr_t* handle) {
    return reinterpret_cast<DescriptorIo*>(handle);
}

int freeIo(intptr_t** handle, libbfio_error_t** /*error*/) {
    if (handle != nullptr) {
        delete io(*handle);
        *handle = nullptr;
    }
    return 1;
}

int cloneIo(intptr_t** destination, intptr_t* source, libbfio_error_t** /*error*/) {
    if (destination == nullptr || source == nullptr) {
        return -1;
    }
    auto* copy = new DescriptorIo(*io(source));
    copy->position = 0;
    copy->open = false;
    *destination = reinterpret_cast<intptr_t*>(copy);
    return 1;
}

// The descriptor is open already; a library "opens" it for reading only.
int openIo(intptr_t* handle, int accessFlags, libbfio_error_t** /*error*/) {
    if ((accessFlags & LIBBFIO_ACCESS_FLAG_WRITE) != 0) {
        return -1;
    }
    io(handle)->open = true;
    return 1;
}

int closeIo(intptr_t* handle, libbfio_error_t** /*error*/) {
    io(handle)->open = false;
    return 0;
}

// Reads `size` bytes at the handle's position. A read that would run past the end of the file
// fails: the libraries read their structures and data by the sizes their tables give, so a file
// cut short (before it was opened or since) fails the read, never ends it early. A text (a VMDK's
// descriptor file) has no sizes to keep: libvmdk reads its head in blocks larger than the text
// qemu-img writes, and gets what there is.
ssize_t readIo(intptr_t* handle, uint8_t* buffer, size_t size, libbfio_error_t** /*error*/) {
    DescriptorIo& file = *io(handle);
    if (file.position < 0 || file.position > file.size) {
        return -1;
    }
    if (static_cast<std::uint64_t>(file.size - file.position) < size) {
        if (!file.shortAtEnd) {
            return -1;
        }
        size = static_cast<std::size_t>(file.size - file.position);
    }
    const std::size_t want = size;
    std::size_t done = 0;
    while (done < want) {
        const ssize_t got = ::pread(file.fd, buffer + done, want - done,
                                    static_cast<off_t>(file.position) + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return -1;
        }
        done += static_cast<std::size_t>(got);
    }
    file.position += static_cast<std::int64_t>(done);
    return static_cast<ssize_t>(done);
}

ssize_t writeIo(intptr_t* /*handle*/, const uint8_t* /*buffer*/, size_t /*size*/,
                libbfio_error_t** /*error*/) {
    return -1;  // an image is never written
}

off64_t seekIo(intptr_t* handle, off64_t offset, int whence, libbfio_error_t** /*error*/) {
    DescriptorIo& file = *io(handle);
    off64_t base = 0;
    if (whence == SEEK_CUR) {
        base = file.position;
    } else if (whence == SEEK_END) {
        base = file.size;
    } else if (whence != SEEK_SET) {
        return -1;
    }
    if (offset < 0 ? base < -offset : base > INT64_MAX - offset) {
        return -1;
    }
    file.position = base + offset;
    return file.position;
}

int existsIo(intptr_t* /*handle*/, libbfio_error_t** /*error*/) {
    return 1;
}

int isOpenIo(intptr_t* handle, libbfio_error_t** /*error*/) {
    return io(handle)->open ? 1 : 0;
}

int sizeOfIo(intptr_t* handle, size64_t* size, libbfio_error_t** /*error*/) {
    *size = static_cast<size64_t>(io(handle)->size);
    return 1;
}

}  // namespace

libbfio_handle_t* bfioHandleOver(const ImageFile& file, ReadPastEnd pastEnd) {
    auto* state =
        new DescriptorIo{file.fd, file.size, 0, false, pastEnd == ReadPastEnd::givesWhatThereIs};
    libbfio_handle_t* handle = nullptr;
    if (libbfio_handle_initialize(
            &handle, reinterpret_cast<intptr_t*>(state), freeIo, cloneIo, openIo, closeIo, readIo,
            writeIo, seekIo, existsIo, isOpenIo, sizeOfIo,
            LIBBFIO_FLAG_IO_HANDLE_MANAGED | LIBBFIO_FLAG_IO_HANDLE_CLONE_BY_FUNCTION,
            nullptr) != 1) {
        delete state;
        return nullptr;
    }
    return handle;
}

bool openImageFile(int folder, const char* path, ImageFile& file, std::string& error) {
    file.fd = ::openat(folder < 0 ? AT_FDCWD : folder, path,
                       O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (file.fd < 0) {
        error = std::string(path) + ": " + std::strerror(errno);
        return false;
    }
    struct stat status {};
    if (::fstat(file.fd, &status) != 0) {
        error = std::string(path) + ": " + std::strerror(errno);
        return false;
    }
    if (S_ISREG(status.st_mode)) {
        file.size = status.st_size;
    } else if (S_ISBLK(status.st_mode)) {
        file.size = ::lseek(file.fd, 0, SEEK_END);
        if (file.size < 0) {
            error = std::string(path) + ": " + std::strerror(errno);
            return false;
        }
    } else {
        error = std::string(path) + ": not a file or a disk";
        return false;
    }
    return true;
}

}  // namespace vorlin::image
