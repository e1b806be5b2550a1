#pragma once
// fileprobe's link to its archive helper, vorlin-archive-reader: hands it outer files as
// descriptors and takes their members back as streams, one member at a time. The helper is
// started at the first archive (a search that meets none starts nothing) and again after one
// that failed, so an archive that kills or hangs its helper costs only itself.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "archive_reader/protocol/archive_protocol.h"
#include "platform/file_system.h"

namespace vorlin::archive {

class RecordChannel;

// One member's bytes as they arrive, read once from the front (a searcher reads a file from its
// start, window after window). size() is the size the archive declares, 0 when unknown.
class MemberStream : public ReadableFile {
  public:
    MemberStream(RecordChannel& channel, std::uint64_t declaredSize)
        : channel_(channel), declaredSize_(declaredSize) {}
    ReadResult read(std::uint64_t position, std::span<char> buffer) override;
    std::uint64_t size() const override { return declaredSize_; }

    // Reads what is left of the member; then ending() is final.
    void drain();
    // Why the member ended before its end; kNone when it was read whole.
    Reason ending() const { return ending_; }
    bool ended() const { return ended_; }

  private:
    bool fill();  // the next chunk; false at the member's end

    RecordChannel& channel_;
    const std::uint64_t declaredSize_;
    std::string chunk_;
    std::size_t used_ = 0;
    bool ended_ = false;
    Reason ending_ = Reason::kNone;
};

class ArchiveVisitor {
  public:
    virtual ~ArchiveVisitor() = default;
    // A member to search; what it leaves unread is skipped.
    virtual void member(const NameChain& names, MemberStream& stream) = 0;
    // A member not searched, or (a chain ending in an empty name) the rest of an archive.
    virtual void notSearched(const NameChain& names, Reason reason) = 0;
};

class ArchiveReaderClient {
  public:
    ArchiveReaderClient(std::string program, Limits limits);
    ~ArchiveReaderClient();
    ArchiveReaderClient(const ArchiveReaderClient&) = delete;
    ArchiveReaderClient& operator=(const ArchiveReaderClient&) = delete;

    // Reads the file open at `descriptor` (which stays the caller's). False when it is no archive
    // (nothing was reported). A helper that fails is reported as the rest of the archive not
    // searched.
    bool read(int descriptor, ArchiveVisitor& visitor);

    // The helper's process id, while one runs (for tests that look at its confinement).
    int helperPid() const;

  private:
    bool start();
    void stop();

    const std::string program_;
    const Limits limits_;
    std::unique_ptr<RecordChannel> channel_;  // null until the first archive
};

// vorlin-archive-reader beside the running program.
std::string archiveReaderBesideProgram();

}  // namespace vorlin::archive
