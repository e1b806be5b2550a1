#pragma once
// One job's search for the command-line scanner: the engine's FileSearcher with a scanner of its
// own, and a sink that sums a file's hits up as the output sinks want them: each signature form
// and generic word once, in order of first discovery. Each job of a parallel run has one.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive_reader/client/archive_reader_client.h"
#include "archive_reader/protocol/archive_sniffer.h"
#include "engine/file_searcher.h"
#include "engine/matcher.h"
#include "engine/texts.h"
#include "platform/file_system.h"
#include "tools/fileprobe/printing/result_sink.h"
#include "tools/fileprobe/searching/member_files.h"

namespace vorlin::fileprobe {

struct SearchedFile {
    FileResult result;  // Searched, or Unreadable with what was found before reading failed
    std::uint64_t bytesRead = 0;
};

// How a job looks inside the archives among host files.
struct ArchiveSettings {
    std::string helperProgram;  // vorlin-archive-reader
    archive::Limits limits;
};

class SearchWorker : private HitSink, private archive::ArchiveVisitor {
  public:
    // `files` must allow concurrent opens and reads when several workers share it. With
    // `archives`, a host file whose first bytes look like an archive has its members searched
    // too, after its own bytes, by a helper the worker starts at its first archive.
    SearchWorker(FileSystem& files, const Matcher& matcher, MatchMode mode,
                 std::optional<ArchiveSettings> archives = std::nullopt);

    // Unlike the search run, a file that cannot be opened is not searched as an empty window:
    // it is reported as unreadable rather than clean.
    SearchedFile search(std::string_view shownPath, std::string_view pathText);

  private:
    void hit(const PatternHit& hit, std::uint64_t windowNumber) override;
    void windowRead(std::span<const char> bytes, std::uint64_t windowNumber) override;
    void member(const archive::NameChain& names, archive::MemberStream& stream) override;
    void notSearched(const archive::NameChain& names, archive::Reason reason) override;
    void forgetSeen();
    void searchInside(std::string_view pathText, SearchedFile& searched);

    const Matcher& matcher_;
    WindowScanner scanner_;
    FileSearcher searcher_;  // searches with scanner_
    const MatchMode mode_;
    // For each signature, the first index holding the same text: a program listed twice in the
    // database is still reported once per file.
    const std::vector<std::uint32_t> firstIndex_;
    std::vector<std::uint8_t> formSeen_;  // per program: bit 1 wide form, bit 2 plain form
    std::vector<std::uint32_t> seenPrograms_;
    std::array<bool, texts::kGenericWords.size()> wordSeen_{};
    std::vector<FoundItem>* current_ = nullptr;  // the findings of the file or member searched

    // Archives: none without settings. The reader starts at the first archive.
    FileSystem& files_;
    const std::optional<ArchiveSettings> archives_;
    archive::ArchiveSniffer sniffer_;
    bool sniffing_ = false;  // the file's own bytes pass, not a member's
    std::unique_ptr<archive::ArchiveReaderClient> reader_;
    MemberFiles memberFiles_;
    FileSearcher memberSearcher_;    // reads members through memberFiles_, with scanner_
    SearchedFile* outer_ = nullptr;  // the archive whose members are searched
};

}  // namespace vorlin::fileprobe
