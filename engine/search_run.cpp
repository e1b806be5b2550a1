/*
 * Runs one search over a scan list. For each path an ObservedFile turns the file searcher's
 * callbacks into observer calls: events are processed and the stop flag read before every window,
 * hits are passed on as found, and unsearchable files reported. run goes through the list in
 * order, processing events before each file, reporting progress after it, and ends early only on a
 * stop.
 */
#include "engine/search_run.h"

#include "engine/texts.h"

namespace vorlin {

std::string foundEntry(std::string_view signature) {
    std::string entry(texts::kFoundPrefix);
    entry += signature;
    return entry;
}

std::string progressText(std::size_t index, std::size_t lastIndex) {
    std::string text(" ");
    // Index 0 and lastIndex 99 give " 0 of 99".
    text += std::to_string(index);
    text += " of ";
    text += std::to_string(lastIndex);
    return text;
}

namespace {

// One file of the run as the observer sees it: events and the stop flag before every window,
// hits as they are found.
class ObservedFile : public HitSink {
  public:
    ObservedFile(std::string_view path, const Matcher& matcher, SearchObserver& observer)
        : path_(path), matcher_(matcher), observer_(observer) {}

    void openFailed(std::error_code error) override {
        // A path that names nothing was not there to search; anything else that keeps a file
        // from being opened leaves it unsearched.
        if (error != std::errc::no_such_file_or_directory && error != std::errc::not_a_directory) {
            observer_.fileNotSearched(path_, error);
        }
    }
    bool beforeWindow() override {
        observer_.processPendingEvents();
        return !observer_.stopRequested();
    }
    void readFailed(std::error_code error) override { observer_.fileNotSearched(path_, error); }
    void hit(const PatternHit& hit, std::uint64_t) override {
        // The window number is unused; path_ is a view, valid only while the caller's path lives.
        observer_.found({hit.kind, matcher_.text(hit), path_});
    }
    void scanFailed(std::error_code error) override { observer_.fileNotSearched(path_, error); }

  private:
    std::string_view path_;
    const Matcher& matcher_;
    SearchObserver& observer_;
};

}  // namespace

SearchRun::SearchRun(FileSystem& files, const Matcher& matcher, std::size_t windowSize)
    : SearchRun(files, std::make_unique<WindowScanner>(matcher), windowSize) {}

// scanner_ is declared before searcher_, so it is built first and *scanner_ is valid when the
// searcher takes it.
SearchRun::SearchRun(FileSystem& files, std::unique_ptr<WindowScanner> scanner,
                     std::size_t windowSize)
    : scanner_(std::move(scanner)), searcher_(files, *scanner_, windowSize) {}

SearchOutcome SearchRun::run(const PathList& scanList, bool superDetective,
                             SearchObserver& observer) {
    const MatchMode mode = superDetective ? MatchMode::SuperDetective : MatchMode::Plain;
    const std::size_t count = scanList.size();
    // An empty list never enters the loop, so count - 1 is never passed on; three entries give
    // fileSearched with (0, 2), (1, 2) and (2, 2).
    for (std::size_t i = 0; i < count; ++i) {
        observer.processPendingEvents();
        // Only a stop ends the run, and the stopped file gets no fileSearched; a failed open, read
        // or scan still counts as searched.
        if (!searchFile(scanList[i], mode, observer)) {
            return SearchOutcome::Cancelled;
        }
        observer.fileSearched(i, count - 1, scanList[i]);
    }
    return SearchOutcome::Completed;
}

bool SearchRun::searchFile(std::string_view path, MatchMode mode, SearchObserver& observer) {
    ObservedFile file(path, scanner_->matcher(), observer);
    // EmptyWindow lets an unopenable file be searched as one empty window.
    return searcher_.search(path, mode, UnopenedFile::EmptyWindow, file).stop !=
           WindowStop::Stopped;
}

}  // namespace vorlin
