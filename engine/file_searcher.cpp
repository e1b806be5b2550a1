/*
 * Joins a WindowReader's read loop to a scanner. FileSearcher owns the reader and, on each search,
 * builds a ScanningVisitor that relays the reader's events to the HitSink and runs the matcher
 * over every window.
 */
#include "engine/file_searcher.h"

namespace vorlin {
namespace {

// The read-window loop's steps, turned into hits for the sink.
class ScanningVisitor : public WindowVisitor {
  public:
    ScanningVisitor(WindowScanner& scanner, MatchMode mode, HitSink& sink)
        : scanner_(scanner), mode_(mode), sink_(sink) {}

    void openFailed(std::error_code error) override { sink_.openFailed(error); }
    bool beforeWindow() override { return sink_.beforeWindow(); }
    void readFailed(std::error_code error) override { sink_.readFailed(error); }
    // The sink sees the bytes first, then that window's hits in matcher order, then any scan
    // error; returning that error ends the file in the reader.
    std::error_code window(std::span<const char> bytes, std::uint64_t number) override {
        sink_.windowRead(bytes, number);
        const ScanResult& scanned = scanner_.scan(bytes, mode_);
        for (const PatternHit& hit : scanned.hits) {
            sink_.hit(hit, number);
        }
        if (scanned.error) {
            sink_.scanFailed(scanned.error);
        }
        return scanned.error;
    }

  private:
    WindowScanner& scanner_;
    const MatchMode mode_;
    HitSink& sink_;
};

}  // namespace

FileSearcher::FileSearcher(FileSystem& files, WindowScanner& scanner, std::size_t windowSize)
    : reader_(files, windowSize), scanner_(scanner) {}

WindowReadResult FileSearcher::search(std::string_view path, MatchMode mode, UnopenedFile unopened,
                                      HitSink& sink) {
    ScanningVisitor visitor(scanner_, mode, sink);
    return reader_.read(path, unopened, visitor);
}

}  // namespace vorlin
