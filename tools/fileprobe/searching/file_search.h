#pragma once
// Searches one file for the command-line scanner and sums it up as the output sinks want it:
// each signature form and generic word once, in order of first discovery. Holds a read window
// and matcher scratch space of its own, so each job of a parallel run has one.
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/matcher.h"
#include "engine/texts.h"
#include "platform/file_system.h"
#include "tools/fileprobe/printing/result_sink.h"
#include "tools/fileprobe/searching/file_prober.h"

namespace vorlin::fileprobe {

struct SearchedFile {
    FileResult result;  // Searched, or Unreadable with what was found before reading failed
    std::uint64_t bytesRead = 0;
};

class FileSearch {
  public:
    // `files` must allow concurrent opens and reads when several searches share it.
    FileSearch(FileSystem& files, const Matcher& matcher, MatchMode mode);

    SearchedFile search(std::string_view shownPath, std::string_view pathText);

  private:
    void noteFinding(const Finding& finding, FileResult& result);
    void forgetSeen();

    const Matcher& matcher_;
    FileProber prober_;
    const MatchMode mode_;
    // For each signature, the first index holding the same text: a program listed twice in the
    // database is still reported once per file.
    const std::vector<std::uint32_t> firstIndex_;
    std::vector<std::uint8_t> formSeen_;  // per program: bit 1 wide form, bit 2 plain form
    std::vector<std::uint32_t> seenPrograms_;
    std::array<bool, texts::kGenericWords.size()> wordSeen_{};
};

}  // namespace vorlin::fileprobe
