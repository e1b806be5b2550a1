#include "engine/read_windows.h"

#include <stdexcept>

#include "engine/read_ahead.h"

namespace vorlin {
namespace {

// Hands the file back from the reading thread on every way out of the loop, before the file
// is closed.
class AheadFinisher {
  public:
    explicit AheadFinisher(ReadAhead* ahead) : ahead_(ahead) {}
    ~AheadFinisher() {
        if (started_) {
            ahead_->finish();
        }
    }
    AheadFinisher(const AheadFinisher&) = delete;
    AheadFinisher& operator=(const AheadFinisher&) = delete;

    void start(ReadableFile& file, std::uint64_t position) {
        started_ = ahead_->start(file, position);
    }
    bool started() const { return started_; }

  private:
    ReadAhead* ahead_;
    bool started_ = false;
};

}  // namespace

WindowReader::WindowReader(FileSystem& files, std::size_t windowSize, bool readAhead)
    : files_(files), buffer_(windowSize) {
    if (windowSize == 0) {
        throw std::invalid_argument("a read window holds at least one byte");
    }
    if (readAhead) {
        ahead_ =
            std::make_unique<ReadAhead>(windowSize, kReadAheadWindowsPerChunk, kReadAheadChunks);
    }
}

WindowReader::~WindowReader() = default;
WindowReader::WindowReader(WindowReader&&) noexcept = default;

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
    // Declared after the file, so that the reading thread lets go of it before it is closed.
    AheadFinisher ahead(ahead_.get());
    std::uint64_t position = 1;
    for (std::uint64_t number = 1;; ++number) {
        if (!visitor.beforeWindow()) {
            result.stop = WindowStop::Stopped;
            return result;
        }
        std::span<const char> bytes;
        std::error_code readError;
        if (ahead.started()) {
            const ReadAhead::Window got = ahead_->next();
            bytes = got.bytes;
            readError = got.error;
        } else {
            const ReadResult got = opened.file->read(position, buffer_);
            bytes = {buffer_.data(), got.bytes};
            readError = got.error;
        }
        position += buffer_.size();
        result.bytesRead += bytes.size();
        if (readError) {
            visitor.readFailed(readError);
        }
        const bool last = readError || bytes.size() < buffer_.size();
        // The first window is read here: most files fit in one, and those gain nothing from the
        // reading thread. After a whole first window the thread reads on while it is searched.
        if (!last && ahead_ && !ahead.started()) {
            ahead.start(*opened.file, position);
        }
        ++result.windows;
        if (const std::error_code scan = visitor.window(bytes, number)) {
            result.stop = WindowStop::ScanFailed;
            result.error = scan;
            return result;
        }
        // A failed read ends the file like its end would, so the loop always ends.
        if (readError) {
            result.stop = WindowStop::ReadFailed;
            result.error = readError;
            return result;
        }
        if (last) {
            return result;
        }
    }
}

}  // namespace vorlin
