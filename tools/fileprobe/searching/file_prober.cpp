/*
 * Reads a file window by window through a WindowReader and passes each window to a WindowScanner.
 * ProbeVisitor turns every pattern hit into a Finding tagged with its window number and hands it
 * to the caller's sink. probe copies the reader's counts and error into a ProbeResult, and
 * readProblemText puts such an error into words for the user.
 */
#include "tools/fileprobe/searching/file_prober.h"

#include <span>
#include <string_view>
#include <utility>

namespace vorlin::fileprobe {
namespace {

// The reason given for a FIFO, socket or device, which the file system refuses to open.
constexpr std::string_view kNotRegularFile = "not a regular file";

// Holds references to the scanner and the sink, so it must not outlive the probe call that builds
// it.
class ProbeVisitor : public WindowVisitor {
  public:
    ProbeVisitor(WindowScanner& scanner, MatchMode mode, const FindingSink& sink)
        : scanner_(scanner), mode_(mode), sink_(sink) {}

    std::error_code window(std::span<const char> bytes, std::uint64_t number) override {
        const ScanResult& scanned = scanner_.scan(bytes, mode_);
        for (const PatternHit& hit : scanned.hits) {
            sink_(Finding{hit.kind, hit.index, number});
        }
        // The hits are handed on before the scan's error is returned, so a window that fails still
        // reports what it found.
        return scanned.error;
    }

  private:
    WindowScanner& scanner_;
    const MatchMode mode_;
    const FindingSink& sink_;
};

}  // namespace

FileProber::FileProber(FileSystem& files, const Matcher& matcher, std::size_t windowSize)
    : FileProber(files, std::make_unique<WindowScanner>(matcher), windowSize) {}

FileProber::FileProber(FileSystem& files, std::unique_ptr<WindowScanner> scanner,
                       std::size_t windowSize)
    : reader_(files, windowSize), scanner_(std::move(scanner)) {}

ProbeResult FileProber::probe(std::string_view path, MatchMode mode, const FindingSink& sink) {
    ProbeVisitor visitor(*scanner_, mode, sink);
    const WindowReadResult read = reader_.read(path, UnopenedFile::NoWindow, visitor);
    ProbeResult result;
    result.opened = read.opened;
    result.size = read.size;
    result.bytesRead = read.bytesRead;
    result.windows = read.windows;
    result.error = read.error;
    return result;
}

std::string readProblemText(std::error_code error) {
    // The file system refuses FIFOs, sockets and devices with this code.
    if (error == std::errc::not_supported) {
        return std::string(kNotRegularFile);
    }
    return error.message();
}

}  // namespace vorlin::fileprobe
