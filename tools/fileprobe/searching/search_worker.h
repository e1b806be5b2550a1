#pragma once
// One job's search for the command-line scanner: the engine's FileSearcher with a scanner of its
// own, and a sink that sums a file's hits up as the output sinks want them: each signature form
// and generic word once, in order of first discovery. Each job of a parallel run has one.
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/file_searcher.h"
#include "engine/matcher.h"
#include "engine/texts.h"
#include "platform/file_system.h"
#include "tools/fileprobe/printing/result_sink.h"

namespace vorlin::fileprobe {

struct SearchedFile {
    FileResult result;  // Searched, or Unreadable with what was found before reading failed
    std::uint64_t bytesRead = 0;
};

class SearchWorker : private HitSink {
  public:
    // `files` must allow concurrent opens and reads when several workers share it.
    SearchWorker(FileSystem& files, const Matcher& matcher, MatchMode mode);

    // Unlike the search run, a file that cannot be opened is not searched as an empty window:
    // it is reported as unreadable rather than clean.
    SearchedFile search(std::string_view shownPath, std::string_view pathText);

  private:
    void hit(const PatternHit& hit, std::uint64_t windowNumber) override;
    void forgetSeen();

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
    FileResult* current_ = nullptr;  // the file being searched
};

}  // namespace vorlin::fileprobe
