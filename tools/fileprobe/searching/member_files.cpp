/*
 * A file system whose one working open yields the archive member set by setMember. The member is
 * wrapped so that reads and size go to the stream without owning it. With no member set, every
 * open fails as not found.
 */
#include "tools/fileprobe/searching/member_files.h"

namespace vorlin::fileprobe {
namespace {

// The stream stays the reader's: the searcher's file only borrows it.
class BorrowedMember : public ReadableFile {
  public:
    explicit BorrowedMember(archive::MemberStream& stream) : stream_(stream) {}
    ReadResult read(std::uint64_t position, std::span<char> buffer) override {
        return stream_.read(position, buffer);
    }
    std::uint64_t size() const override { return stream_.size(); }

  private:
    archive::MemberStream& stream_;
};

}  // namespace

OpenResult MemberFiles::openRead(std::string_view) {
    if (member_ == nullptr) {
        return {nullptr, std::make_error_code(std::errc::no_such_file_or_directory)};
    }
    return {std::make_unique<BorrowedMember>(*member_), {}};
}

}  // namespace vorlin::fileprobe
