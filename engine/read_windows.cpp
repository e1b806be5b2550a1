#include "engine/read_windows.h"

#include <stdexcept>

namespace vorlin {

WindowReader::WindowReader(FileSystem& files, std::size_t windowSize)
    : files_(files), buffer_(windowSize) {
    if (windowSize == 0) {
        throw std::invalid_argument("a read window holds at least one byte");
    }
}

WindowReadResult WindowReader::read(std::string_view path, UnopenedFile unopened,
                                    WindowVisitor& visitor) {
    WindowReadResult result;
    OpenResult opened = files_.openRead(path);
    if (!opened.file) {
        result.stop = WindowStop::NotOpened;
        result.error = opened.error;
        visitor.openFailed(opened.error);
        if (unopened == UnopenedFile::EmptyWindow) {
            if (!visitor.beforeWindow()) {
                result.stop = WindowStop::Stopped;
                return result;
            }
            ++result.windows;
            if (const std::error_code scan = visitor.window({}, 1)) {
                result.stop = WindowStop::ScanFailed;
                result.error = scan;
            }
        }
        return result;
    }
    result.opened = true;
    result.size = opened.file->size();
    std::uint64_t position = 1;
    for (std::uint64_t number = 1;; ++number) {
        if (!visitor.beforeWindow()) {
            result.stop = WindowStop::Stopped;
            return result;
        }
        const ReadResult got = opened.file->read(position, buffer_);
        position += buffer_.size();
        result.bytesRead += got.bytes;
        if (got.error) {
            visitor.readFailed(got.error);
        }
        ++result.windows;
        if (const std::error_code scan = visitor.window({buffer_.data(), got.bytes}, number)) {
            result.stop = WindowStop::ScanFailed;
            result.error = scan;
            return result;
        }
        // A failed read ends the file like its end would, so the loop always ends.
        if (got.error) {
            result.stop = WindowStop::ReadFailed;
            result.error = got.error;
            return result;
        }
        if (got.bytes < buffer_.size()) {
            return result;
        }
    }
}

}  // namespace vorlin
