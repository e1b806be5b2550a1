#include "archive_reader/helper/archive_walk.h"

#include <archive.h>
#include <archive_entry.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "archive_reader/protocol/archive_sniffer.h"

namespace vorlin::archive {
namespace {

struct ArchiveFree {
    void operator()(struct archive* handle) const { archive_read_free(handle); }
};
using ArchiveHandle = std::unique_ptr<struct archive, ArchiveFree>;

// Only the formats and filters we read, each enabled by itself: enabling all of them would also
// enable filters that start external programs.
ArchiveHandle newReader() {
    ArchiveHandle handle(archive_read_new());
    struct archive* a = handle.get();
    archive_read_support_filter_gzip(a);
    archive_read_support_filter_bzip2(a);
    archive_read_support_filter_xz(a);
    archive_read_support_format_zip(a);  // streamed and seekable, self-extracting programs too
    archive_read_support_format_7zip(a);
    archive_read_support_format_rar(a);
    archive_read_support_format_rar5(a);
    archive_read_support_format_cab(a);
    archive_read_support_format_tar(a);
    archive_read_support_format_iso9660(a);
    archive_read_support_format_raw(a);  // one compressed file
    return handle;
}

// The outer file, read over its descriptor without opening anything.
struct DescriptorSource {
    int descriptor;
    std::array<char, kMaxChunk> buffer;
};

la_ssize_t readDescriptor(struct archive*, void* data, const void** block) {
    auto* source = static_cast<DescriptorSource*>(data);
    for (;;) {
        const ssize_t got =
            ::read(source->descriptor, source->buffer.data(), source->buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        *block = source->buffer.data();
        return got;
    }
}

la_int64_t seekDescriptor(struct archive*, void* data, la_int64_t offset, int whence) {
    return ::lseek(static_cast<DescriptorSource*>(data)->descriptor, offset, whence);
}

la_int64_t skipDescriptor(struct archive*, void* data, la_int64_t request) {
    const off_t before = ::lseek(static_cast<DescriptorSource*>(data)->descriptor, 0, SEEK_CUR);
    if (before < 0 ||
        ::lseek(static_cast<DescriptorSource*>(data)->descriptor, request, SEEK_CUR) < 0) {
        return 0;  // the library reads over it instead
    }
    return request;
}

Reason reasonOf(struct archive* a) {
    const char* text = archive_error_string(a);
    const std::string_view error = text ? text : "";
    if (error.find("ncrypt") != std::string_view::npos ||
        error.find("assphrase") != std::string_view::npos) {
        return Reason::kEncrypted;
    }
    if (error.find("nsupported") != std::string_view::npos ||
        error.find("not supported") != std::string_view::npos) {
        return Reason::kUnsupported;
    }
    return Reason::kDamaged;
}

// One open archive of the stack.
struct Level {
    ArchiveHandle handle;
    NameChain names;    // the chain that leads to this archive (empty for the outer file)
    std::string bytes;  // the archive itself, when it is a member of the level below
};

class Walk {
  public:
    Walk(const Limits& limits, const RecordWriter& write) : limits_(limits), write_(write) {}

    bool run(int descriptor) {
        DescriptorSource source{descriptor, {}};
        ArchiveHandle outer = newReader();
        struct archive* a = outer.get();
        archive_read_set_read_callback(a, readDescriptor);
        archive_read_set_seek_callback(a, seekDescriptor);
        archive_read_set_skip_callback(a, skipDescriptor);
        archive_read_set_callback_data(a, &source);
        if (archive_read_open1(a) != ARCHIVE_OK) {
            return false;
        }
        stack_.push_back(std::make_unique<Level>(Level{std::move(outer), {}, {}}));
        bool isArchive = true;
        bool first = true;
        while (!stack_.empty() && !stopped_) {
            const bool top = stack_.size() == 1;
            const Step step = next(first);
            if (top && first) {
                isArchive = step != Step::notArchive;
            }
            first = false;
            if (step == Step::notArchive) {
                stack_.pop_back();
            }
        }
        return isArchive;
    }

  private:
    enum class Step { member, notArchive, done };

    bool send(char type, std::string_view payload) {
        if (!write_(record(type, payload))) {
            stopped_ = true;
        }
        return !stopped_;
    }

    void notSearched(const NameChain& names, Reason reason) {
        std::string payload(1, static_cast<char>(reason));
        payload += encodeChain(names);
        send('N', payload);
    }

    // Names the rest of every open archive as not searched, innermost first, and stops.
    void abandonAll(Reason reason) {
        while (!stack_.empty()) {
            NameChain rest = stack_.back()->names;
            rest.emplace_back();
            notSearched(rest, reason);
            stack_.pop_back();
        }
        stopped_ = true;
    }

    // One header of the innermost open archive, and its member.
    Step next(bool firstOfOuter) {
        Level& level = *stack_.back();
        struct archive* a = level.handle.get();
        struct archive_entry* entry = nullptr;
        const int got = archive_read_next_header(a, &entry);
        if (got == ARCHIVE_EOF) {
            stack_.pop_back();
            return Step::done;
        }
        // A file that only the raw reader takes without any filter is no archive.
        if (got >= ARCHIVE_WARN && archive_format(a) == ARCHIVE_FORMAT_RAW &&
            archive_filter_code(a, 0) == ARCHIVE_FILTER_NONE) {
            return Step::notArchive;
        }
        if (got < ARCHIVE_WARN) {
            if (firstOfOuter && got == ARCHIVE_FATAL && reasonOf(a) == Reason::kDamaged) {
                return Step::notArchive;
            }
            NameChain rest = level.names;
            rest.emplace_back();
            notSearched(rest, reasonOf(a));
            stack_.pop_back();
            return Step::done;
        }
        if (archive_entry_filetype(entry) != AE_IFREG || archive_entry_hardlink(entry)) {
            return Step::member;
        }
        NameChain names = level.names;
        const char* name = archive_entry_pathname(entry);
        names.emplace_back(name ? name : "");
        if (++members_ > limits_.maxFiles) {
            abandonAll(Reason::kTooManyMembers);
            return Step::done;
        }
        if (archive_entry_is_encrypted(entry)) {
            notSearched(names, Reason::kEncrypted);
            return Step::member;
        }
        const bool sized = archive_entry_size_is_set(entry);
        const std::uint64_t size =
            sized ? static_cast<std::uint64_t>(archive_entry_size(entry)) : kUnknownSize;
        if (sized && size > limits_.maxFileSize) {
            notSearched(names, Reason::kTooLarge);
            return Step::member;
        }
        streamMember(level, std::move(names), size);
        return Step::member;
    }

    void streamMember(Level& level, NameChain names, std::uint64_t size) {
        struct archive* a = level.handle.get();
        std::string begin;
        putU64(begin, size);
        begin += encodeChain(names);
        if (!send('B', begin)) {
            return;
        }
        ArchiveSniffer sniffer;
        std::string copy;  // the member, kept while it may be an archive to open in turn
        bool mayBeArchive = true;
        std::uint64_t offset = 0;
        Reason ending = Reason::kNone;
        bool fatal = false;
        for (;;) {
            const la_ssize_t got = archive_read_data(a, chunk_.data(), chunk_.size());
            if (got == 0) {
                break;
            }
            if (got < 0) {
                ending = reasonOf(a);
                fatal = got == ARCHIVE_FATAL;
                break;
            }
            const std::size_t length = static_cast<std::size_t>(got);
            if (offset + length > limits_.maxFileSize) {
                ending = Reason::kTooLarge;
                break;
            }
            if (expanded_ + length > limits_.maxScanSize) {
                ending = Reason::kScanSizeLimit;
                break;
            }
            expanded_ += length;
            const std::string_view bytes(chunk_.data(), length);
            if (mayBeArchive) {
                sniffer.feed(bytes, offset);
                copy.append(bytes);
                if (offset + length > 32774 && !sniffer.looksLikeArchive()) {
                    mayBeArchive = false;
                    std::string().swap(copy);
                }
            }
            offset += length;
            if (!send('D', bytes)) {
                return;
            }
        }
        send('E', std::string(1, static_cast<char>(ending)));
        if (ending == Reason::kScanSizeLimit) {
            abandonAll(ending);
            return;
        }
        if (fatal) {
            NameChain rest = level.names;
            rest.emplace_back();
            notSearched(rest, ending);
            stack_.pop_back();
            return;
        }
        if (ending != Reason::kNone || !mayBeArchive || !sniffer.looksLikeArchive()) {
            return;
        }
        // The outer file is the first level: a member opened in turn would be one more.
        if (stack_.size() >= limits_.maxRecursion) {
            notSearched(names, Reason::kTooDeep);  // its bytes were searched, its members not
            return;
        }
        openNested(std::move(names), std::move(copy));
    }

    void openNested(NameChain names, std::string bytes) {
        auto level =
            std::make_unique<Level>(Level{newReader(), std::move(names), std::move(bytes)});
        if (archive_read_open_memory(level->handle.get(), level->bytes.data(),
                                     level->bytes.size()) != ARCHIVE_OK) {
            return;  // no archive after all: its bytes were searched as they stand
        }
        // A member that only the raw reader takes is no archive either: next() tells.
        stack_.push_back(std::move(level));
    }

    const Limits& limits_;
    const RecordWriter& write_;
    std::vector<std::unique_ptr<Level>> stack_;
    std::array<char, kMaxChunk> chunk_{};
    std::uint64_t members_ = 0;
    std::uint64_t expanded_ = 0;
    bool stopped_ = false;
};

}  // namespace

bool walkArchive(int descriptor, const Limits& limits, const RecordWriter& write) {
    Walk walk(limits, write);
    return walk.run(descriptor);
}

void prepareArchiveLibrary() {
    std::setlocale(LC_ALL, "C.UTF-8");
    // One small archive read whole, so that what the library sets up on first use is set up now.
    static const char kEmptyZip[] = "PK\x05\x06\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0";
    ArchiveHandle handle = newReader();
    if (archive_read_open_memory(handle.get(), kEmptyZip, sizeof kEmptyZip - 1) == ARCHIVE_OK) {
        struct archive_entry* entry = nullptr;
        while (archive_read_next_header(handle.get(), &entry) == ARCHIVE_OK) {
        }
    }
}

}  // namespace vorlin::archive
