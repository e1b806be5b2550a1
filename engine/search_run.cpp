#include "engine/search_run.h"

#include "engine/limits.h"
#include "engine/texts.h"

namespace vorlin {

std::string foundEntry(std::string_view signature) {
    std::string entry(texts::kFoundPrefix);
    entry += signature;
    return entry;
}

std::string progressText(std::size_t index, std::size_t lastIndex) {
    std::string text(" ");
    text += std::to_string(index);
    text += " of ";
    text += std::to_string(lastIndex);
    return text;
}

SearchRun::SearchRun(FileSystem& files, const Matcher& matcher, std::size_t windowSize)
    : files_(files), scanner_(matcher), window_(windowSize) {}

SearchOutcome SearchRun::run(const PathList& scanList, bool superDetective,
                             SearchObserver& observer) {
    const MatchMode mode = superDetective ? MatchMode::SuperDetective : MatchMode::Plain;
    const std::size_t count = scanList.size();
    for (std::size_t i = 0; i < count; ++i) {
        observer.processPendingEvents();
        if (!searchFile(scanList[i], mode, observer)) {
            return SearchOutcome::Cancelled;
        }
        observer.fileSearched(i, count - 1, scanList[i]);
    }
    return SearchOutcome::Completed;
}

bool SearchRun::searchFile(std::string_view path, MatchMode mode, SearchObserver& observer,
                           std::uint64_t* bytesRead) {
    OpenResult opened = files_.openRead(path);
    // A path that names nothing was not there to search; anything else that keeps a file from
    // being opened leaves it unsearched.
    if (!opened.file && opened.error != std::errc::no_such_file_or_directory &&
        opened.error != std::errc::not_a_directory) {
        observer.fileNotSearched(path, opened.error);
    }
    std::uint64_t position = 1;
    for (;;) {
        observer.processPendingEvents();
        if (observer.stopRequested()) {
            return false;
        }
        std::size_t got = 0;
        bool atEnd = true;
        if (opened.file) {
            const ReadResult read = opened.file->read(position, window_);
            got = read.bytes;
            atEnd = got < window_.size() || static_cast<bool>(read.error);
            if (read.error) {
                observer.fileNotSearched(path, read.error);
            }
        }
        position += window_.size();
        if (bytesRead) {
            *bytesRead += got;
        }
        for (const PatternHit& hit :
             scanner_.scan(std::span<const char>(window_.data(), got), mode)) {
            observer.found({hit.kind, scanner_.matcher().text(hit), path});
        }
        if (atEnd) {
            return true;
        }
    }
}

}  // namespace vorlin
