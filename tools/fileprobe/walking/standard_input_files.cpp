#include "tools/fileprobe/walking/standard_input_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vorlin::fileprobe {
namespace {

// Reads on from where the last read ended; the search asks for its windows in order. A pipe
// gives what has arrived, so each read waits until the buffer is full or the input ends.
class StandardInputFile : public ReadableFile {
  public:
    StandardInputFile(int descriptor, std::uint64_t size) : descriptor_(descriptor), size_(size) {}

    ReadResult read(std::uint64_t position, std::span<char> buffer) override {
        ReadResult result;
        if (position != next_) {
            result.error = std::make_error_code(std::errc::invalid_seek);
            return result;
        }
        while (result.bytes < buffer.size()) {
            const ssize_t got =
                ::read(descriptor_, buffer.data() + result.bytes, buffer.size() - result.bytes);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                result.error = std::error_code(errno, std::generic_category());
                break;
            }
            if (got == 0) {
                break;
            }
            result.bytes += static_cast<std::size_t>(got);
        }
        next_ += buffer.size();
        return result;
    }

    std::uint64_t size() const override { return size_; }

  private:
    const int descriptor_;
    const std::uint64_t size_;  // a regular file's; 0 for a pipe, whose size is not known
    std::uint64_t next_ = 1;
};

}  // namespace

OpenResult StandardInputFiles::openRead(std::string_view path) {
    if (path != kStandardInputName) {
        return files_.openRead(path);
    }
    struct stat info {};
    if (::fstat(descriptor_, &info) != 0) {
        return {nullptr, std::error_code(errno, std::generic_category())};
    }
    if (S_ISDIR(info.st_mode)) {
        return {nullptr, std::make_error_code(std::errc::is_a_directory)};
    }
    const std::uint64_t size = S_ISREG(info.st_mode) ? static_cast<std::uint64_t>(info.st_size) : 0;
    return {std::make_unique<StandardInputFile>(descriptor_, size), {}};
}

}  // namespace vorlin::fileprobe
