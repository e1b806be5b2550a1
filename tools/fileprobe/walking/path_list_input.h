#pragma once
// --files-from: the names of a list file or of standard input, one a line or NUL-terminated,
// read as the search goes (a list may be larger than memory, or endless, as /dev/urandom is).
#include <cstddef>
#include <functional>
#include <istream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace vorlin::fileprobe {

// Longest line of a list taken as a name: far above any host path (4,096 bytes) and any Windows
// path inside an image (32,767 UTF-16 units).
inline constexpr std::size_t kMaxListLineBytes = 128 * 1024;
// How much of a longer line names it in the output.
inline constexpr std::size_t kListLineShownBytes = 256;

// One line of a list: a name to search, or a line that is none, with why.
struct ListLine {
    std::string name;     // the line, or (when too long) its beginning
    std::string problem;  // empty for a name
};

class PathListReader {
  public:
    // Reads up to `size` bytes into `buffer`; 0 at the end, -1 (with errno) on an error.
    using Source = std::function<long(char* buffer, std::size_t size)>;

    PathListReader(Source source, bool nullSeparated);
    // Standard input or another stream.
    static PathListReader fromStream(std::istream& input, bool nullSeparated);
    // The list file at the host path `listPath`; nullopt, with the reason in `error`, when it
    // cannot be opened or its first read fails (a folder opens, and only its read says why).
    static std::optional<PathListReader> fromFile(const std::string& listPath, bool nullSeparated,
                                                  std::error_code& error);

    // The next line that is not empty; nullopt at the end or after a read error.
    std::optional<ListLine> next();
    // Why reading stopped before the end, if it did.
    std::error_code error() const { return error_; }

  private:
    bool fill();

    Source source_;
    char separator_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool ended_ = false;
    std::error_code error_;
};

}  // namespace vorlin::fileprobe
