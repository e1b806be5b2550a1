// Reading beside matching, four ways, on one folder of files: each file read in 32,767-byte
// windows and every window scanned for the Super-Detective patterns, as the search does. A plain
// program timed from outside (bench/read_overlap.sh runs the ways side by side):
//   in-turn        read a window, scan it, read the next (the search before the reading thread)
//   thread         the engine's reading thread (ReadAhead) fills the next windows meanwhile
//   uring          io_uring, 16 windows a read, two reads in flight, submitted as they come
//   uring-async    the same, each read forced to the kernel's worker threads (IOSQE_ASYNC): a
//                  buffered read that finds its bytes in the page cache is otherwise done at
//                  submission, on the submitting thread, and overlaps nothing
//   uring-sqpoll   the same, submitted through a polling kernel thread (IORING_SETUP_SQPOLL)
// Every way reads the first window of a file on its own thread (most files fit in one) and the
// rest in reads of 16 windows, at most two ahead, as the engine's reading thread does. It prints
// the bytes read, the windows and the hits, which must agree between the ways.
//
// Usage: vorlin_read_overlap_probe WAY DATABASE FOLDER
#include <fcntl.h>
#include <liburing.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "engine/limits.h"
#include "engine/matcher.h"
#include "engine/read_ahead.h"
#include "engine/read_windows.h"
#include "engine/signature_database.h"

namespace {

namespace fs = std::filesystem;
using vorlin::kReadAheadChunks;
using vorlin::kReadAheadWindowsPerChunk;
using vorlin::kReadWindowSize;

constexpr std::size_t kChunkBytes = kReadWindowSize * kReadAheadWindowsPerChunk;

struct Totals {
    std::uint64_t bytes = 0;
    std::uint64_t windows = 0;
    std::uint64_t hits = 0;
};

class Scanning {
  public:
    explicit Scanning(const vorlin::Matcher& matcher) : scanner_(matcher) {}
    void window(std::span<const char> bytes) {
        totals.bytes += bytes.size();
        ++totals.windows;
        const auto& result = scanner_.scan(bytes, vorlin::MatchMode::SuperDetective);
        if (result.error) {
            throw std::runtime_error("a scan failed");
        }
        totals.hits += result.hits.size();
    }
    Totals totals;

  private:
    vorlin::WindowScanner scanner_;
};

// pread until the buffer is full, the file ends or a read fails.
std::size_t readFully(int fd, std::uint64_t offset, std::span<char> buffer) {
    std::size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t got = pread(fd, buffer.data() + done, buffer.size() - done,
                                  static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            throw std::system_error(errno, std::generic_category(), "pread");
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return done;
}

class FdFile : public vorlin::ReadableFile {
  public:
    FdFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    vorlin::ReadResult read(std::uint64_t position, std::span<char> buffer) override {
        return {readFully(fd_, position - 1, buffer), {}};
    }
    std::uint64_t size() const override { return size_; }

  private:
    int fd_;
    std::uint64_t size_;
};

struct OpenFile {
    int fd;
    std::uint64_t size;
    explicit OpenFile(const fs::path& path) : fd(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        if (fd < 0) {
            throw std::system_error(errno, std::generic_category(), path.string());
        }
        struct stat status {};
        fstat(fd, &status);
        size = static_cast<std::uint64_t>(status.st_size);
    }
    ~OpenFile() { close(fd); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
};

// The first window on the caller's thread; true when it was whole and more may follow.
bool firstWindow(int fd, std::vector<char>& window, Scanning& scanning) {
    const std::size_t got = readFully(fd, 0, window);
    scanning.window({window.data(), got});
    return got == window.size();
}

void inTurn(const std::vector<fs::path>& files, Scanning& scanning) {
    std::vector<char> window(kReadWindowSize);
    for (const auto& path : files) {
        OpenFile file(path);
        std::uint64_t offset = 0;
        for (;;) {
            const std::size_t got = readFully(file.fd, offset, window);
            scanning.window({window.data(), got});
            if (got < window.size()) {
                break;
            }
            offset += got;
        }
    }
}

void withThread(const std::vector<fs::path>& files, Scanning& scanning) {
    std::vector<char> window(kReadWindowSize);
    vorlin::ReadAhead ahead(kReadWindowSize, kReadAheadWindowsPerChunk, kReadAheadChunks);
    for (const auto& path : files) {
        OpenFile opened(path);
        if (!firstWindow(opened.fd, window, scanning)) {
            continue;
        }
        FdFile file(opened.fd, opened.size);
        if (!ahead.start(file, kReadWindowSize + 1)) {
            throw std::runtime_error("no reading thread");
        }
        for (;;) {
            const auto next = ahead.next();
            scanning.window(next.bytes);
            if (next.bytes.size() < kReadWindowSize || next.error) {
                break;
            }
        }
        ahead.finish();
    }
}

class Ring {
  public:
    Ring(unsigned entries, unsigned flags) {
        io_uring_params params{};
        params.flags = flags;
        params.sq_thread_idle = 50;
        const int status = io_uring_queue_init_params(entries, &ring_, &params);
        if (status < 0) {
            throw std::system_error(-status, std::generic_category(), "io_uring_queue_init");
        }
    }
    ~Ring() { io_uring_queue_exit(&ring_); }
    io_uring* get() { return &ring_; }

  private:
    io_uring ring_{};
};

void withUring(const std::vector<fs::path>& files, Scanning& scanning, unsigned setupFlags,
               unsigned sqeFlags) {
    Ring ring(8, setupFlags);
    std::vector<char> window(kReadWindowSize);
    std::array<std::vector<char>, kReadAheadChunks> chunks;
    for (auto& chunk : chunks) {
        chunk.resize(kChunkBytes);
    }
    struct Slot {
        bool busy = false;
        bool done = false;
        int result = 0;
    };
    for (const auto& path : files) {
        OpenFile file(path);
        if (!firstWindow(file.fd, window, scanning)) {
            continue;
        }
        std::array<Slot, kReadAheadChunks> slots{};
        std::uint64_t nextOffset = kReadWindowSize;  // of the next read to submit
        std::uint64_t submitted = 0, consumed = 0;   // reads, counted from 0 per file
        bool ended = false;                          // a read came back short
        auto submit = [&] {
            const std::size_t slot = submitted % kReadAheadChunks;
            io_uring_sqe* sqe = io_uring_get_sqe(ring.get());
            io_uring_prep_read(sqe, file.fd, chunks[slot].data(), kChunkBytes, nextOffset);
            io_uring_sqe_set_flags(sqe, sqeFlags);
            io_uring_sqe_set_data64(sqe, slot);
            slots[slot] = {true, false, 0};
            nextOffset += kChunkBytes;
            ++submitted;
        };
        // Reads past the file's size are not asked for; a short read ends the file.
        const auto more = [&] { return !ended && nextOffset < file.size + 1; };
        while (submitted < kReadAheadChunks && more()) {
            submit();
        }
        io_uring_submit(ring.get());
        while (consumed < submitted) {
            const std::size_t slot = consumed % kReadAheadChunks;
            while (!slots[slot].done) {
                io_uring_cqe* cqe = nullptr;
                const int status = io_uring_wait_cqe(ring.get(), &cqe);
                if (status < 0) {
                    throw std::system_error(-status, std::generic_category(), "io_uring_wait");
                }
                auto& finished = slots[io_uring_cqe_get_data64(cqe)];
                finished.done = true;
                finished.result = cqe->res;
                io_uring_cqe_seen(ring.get(), cqe);
            }
            if (slots[slot].result < 0) {
                throw std::system_error(-slots[slot].result, std::generic_category(), "read");
            }
            // A read of a page-cached regular file is whole unless the file ends in it.
            const auto got = static_cast<std::size_t>(slots[slot].result);
            if (got < kChunkBytes) {
                ended = true;
            }
            slots[slot].busy = false;
            ++consumed;
            // The freed chunk is refilled only after its windows are scanned; the other one
            // is being read meanwhile.
            for (std::size_t at = 0; at < got || at == 0; at += kReadWindowSize) {
                const std::size_t length = std::min(kReadWindowSize, got - std::min(got, at));
                scanning.window({chunks[slot].data() + at, length});
                if (length < kReadWindowSize) {
                    ended = true;
                    break;
                }
            }
            if (ended) {
                // Wait for a read still in flight before its buffer and the file go.
                for (auto& other : slots) {
                    while (other.busy && !other.done) {
                        io_uring_cqe* cqe = nullptr;
                        if (io_uring_wait_cqe(ring.get(), &cqe) == 0) {
                            slots[io_uring_cqe_get_data64(cqe)].done = true;
                            io_uring_cqe_seen(ring.get(), cqe);
                        }
                    }
                }
                break;
            }
            if (more()) {
                submit();
                io_uring_submit(ring.get());
            }
        }
    }
}

std::vector<fs::path> filesUnder(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s in-turn|thread|uring|uring-async|uring-sqpoll "
                             "DATABASE FOLDER\n", argv[0]);
        return 2;
    }
    try {
        const std::string_view way = argv[1];
        std::ifstream in(argv[2], std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        auto database = vorlin::parseSignatureDatabase(bytes);
        if (!database) {
            throw std::runtime_error("no signatures in the database");
        }
        const vorlin::Matcher matcher(database->signatures, vorlin::MatcherEngine::Automatic,
                                      nullptr, vorlin::MatcherDatabases::FormsOnly);
        Scanning scanning(matcher);
        const auto files = filesUnder(argv[3]);
        if (way == "in-turn") {
            inTurn(files, scanning);
        } else if (way == "thread") {
            withThread(files, scanning);
        } else if (way == "uring") {
            withUring(files, scanning, 0, 0);
        } else if (way == "uring-async") {
            withUring(files, scanning, 0, IOSQE_ASYNC);
        } else if (way == "uring-sqpoll") {
            withUring(files, scanning, IORING_SETUP_SQPOLL, 0);
        } else {
            throw std::runtime_error("unknown way " + std::string(way));
        }
        std::printf("%s: %zu files, %llu bytes, %llu windows, %llu hits\n", argv[1], files.size(),
                    static_cast<unsigned long long>(scanning.totals.bytes),
                    static_cast<unsigned long long>(scanning.totals.windows),
                    static_cast<unsigned long long>(scanning.totals.hits));
        return 0;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "read_overlap_probe: %s\n", failure.what());
        return 1;
    }
}
