/*
 * Reads small files into memory: readWholeFile reads a file whole or refuses it past a size limit,
 * readFileStart reads at most a fixed count from the start, and programFile joins the program
 * folder to a name. Both readers keep the bytes read before an error.
 */
#include "engine/whole_file.h"

#include <algorithm>

namespace vorlin {

WholeFile readWholeFile(FileSystem& files, std::string_view path, std::uint64_t maxBytes) {
    WholeFile result;
    OpenResult opened = files.openRead(path);
    if (!opened.file) {
        result.error = opened.error;
        return result;
    }
    const std::uint64_t size = opened.file->size();
    // The size at open is checked first, so a file already over the limit is refused without a
    // read.
    if (size > maxBytes) {
        result.error = std::make_error_code(std::errc::file_too_large);
        return result;
    }
    // Read until a short read, so a file that grew since it was opened is still read whole
    // up to the limit.
    std::uint64_t position = 1;
    for (;;) {
        // Each pass grows the string by 64 KiB, reads into the new part and shrinks it to what
        // came back: a 150,000-byte file takes reads of 65,536, 65,536 and 18,928 bytes, the last
        // one short.
        const std::size_t chunk = 64 * 1024;
        const std::size_t before = result.bytes.size();
        result.bytes.resize(before + chunk);
        const ReadResult got =
            opened.file->read(position, std::span<char>(result.bytes.data() + before, chunk));
        result.bytes.resize(before + got.bytes);
        if (got.error) {
            result.error = got.error;
            return result;
        }
        // Checked after every read, so growth past the limit after opening is refused too.
        if (result.bytes.size() > maxBytes) {
            result.error = std::make_error_code(std::errc::file_too_large);
            return result;
        }
        if (got.bytes < chunk) {
            return result;
        }
        position += chunk;
    }
}

WholeFile readFileStart(FileSystem& files, std::string_view path, std::size_t maxBytes) {
    WholeFile result;
    OpenResult opened = files.openRead(path);
    if (!opened.file) {
        result.error = opened.error;
        return result;
    }
    // Short reads are allowed anywhere, so read until the buffer is full or the file ends.
    result.bytes.resize(maxBytes);
    std::size_t filled = 0;
    // Only a zero-byte read ends the loop early; a short read just moves filled on. With maxBytes
    // 0 no read is made and the result is empty, without error.
    while (filled < maxBytes) {
        const ReadResult got = opened.file->read(
            filled + 1, std::span<char>(result.bytes.data() + filled, maxBytes - filled));
        filled += got.bytes;
        if (got.error) {
            result.bytes.resize(filled);
            result.error = got.error;
            return result;
        }
        if (got.bytes == 0) {
            break;
        }
    }
    result.bytes.resize(filled);
    return result;
}

std::string programFile(std::string_view programFolder, std::string_view name) {
    std::string path(programFolder);
    // A folder ending in a backslash gets a second one.
    path += '\\';
    path += name;
    return path;
}

}  // namespace vorlin
