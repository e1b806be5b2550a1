/*
 * Reads one file through the FileSystem, window by window, and passes each hit to the sink as a
 * Finding tagged with its window number, counting from 1. The result records whether the file
 * opened, its size and the bytes read. A failed open returns at once with opened false. A read
 * error keeps the findings already sent. readProblemText turns the error of a failed open or read
 * into the text shown for it.
 */
#include "tools/fileprobe/file_prober.h"

#include <span>

#include "tools/fileprobe/tool_texts.h"

namespace vorlin::fileprobe {

FileProber::FileProber(FileSystem& files, const Matcher& matcher, std::size_t windowSize)
    : files_(files), scanner_(matcher), window_(windowSize) {}

ProbeResult FileProber::probe(std::string_view path, MatchMode mode, const FindingSink& sink) {
    ProbeResult result;
    OpenResult opened = files_.openRead(path);
    if (!opened.file) {
        result.error = opened.error;
        return result;
    }
    result.opened = true;
    result.size = opened.file->size();
    std::uint64_t position = 1;
    for (std::uint64_t windowNumber = 1;; ++windowNumber) {
        const ReadResult read = opened.file->read(position, window_);
        position += window_.size();
        result.bytesRead += read.bytes;
        for (const PatternHit& hit :
             scanner_.scan(std::span<const char>(window_.data(), read.bytes), mode)) {
            sink(Finding{hit.kind, hit.index, windowNumber});
        }
        // A failed read ends the file like its end would, so the loop always ends.
        if (read.error) {
            result.error = read.error;
            return result;
        }
        // Only a short read ends the loop. A file whose size is an exact multiple of the window
        // size ends on the next read, when that read comes back short.
        if (read.bytes < window_.size()) {
            return result;
        }
    }
}

std::string readProblemText(std::error_code error) {
    // The file system refuses FIFOs, sockets and devices with this code.
    if (error == std::errc::not_supported) {
        return std::string(kNotRegularFile);
    }
    return error.message();
}

}  // namespace vorlin::fileprobe
